/*
 * Describes each VELA program's command line as a ProgramHelp, the single source from which
 * programhelp.h makes its --help, --version and manual page. Each function fills the aggregate in
 * member order: name, summary, usage forms, description, options, plain arguments, sections.
 * Descriptions separate paragraphs with "\n\n", and tables indent every line by two spaces so they
 * keep their layout. exitStatus and seeAlso build the two recurring sections. mastersHelp lists
 * its pages from the masters table each time it is called. installedPrograms gathers five of
 * these, adminHelp among them.
 */
#include "programs.h"

#include "admincommands.h"

#include "masters/mastertable.h"

namespace vela::app {

namespace {

// The exit codes are given as lines that each start with two spaces, so the whole section is one
// kept paragraph and every code stays on its own line.
HelpSection exitStatus(const QString &lines)
{
    return {QStringLiteral("終了ステータス"), lines};
}

// The third member, manualPageOnly, is true, so only the manual page shows the list; the pages are
// written as comma-separated "name(1)" running text.
HelpSection seeAlso(const QString &pages)
{
    return {QStringLiteral("関連項目"), pages, true};
}

} // namespace

// One option, --folder, with no default, and no plain arguments. The "ファイル" section is
// manual-page-only, and its closing sentence sits after an empty line so that it becomes running
// text rather than joining the indented table.
ProgramHelp velaHelp()
{
    return {QStringLiteral("vela"),
            QStringLiteral("建設工事の見積を作成する見積画面"),
            {QStringLiteral("[--folder プログラムフォルダー]")},
            QStringLiteral(
                    "表紙と、集計表・内訳書・明細書の三つのシートで見積を作り、事務所で共有する"
                    "見積データベースに登録します。印刷、ファイルの入出力、マスターの登録、"
                    "仕上積算とバックアップは、ここから同じフォルダーの別のプログラムを起動して"
                    "行います。\n"
                    "\n"
                    "プログラムフォルダーは、--folder で指定したフォルダー、今のフォルダーが"
                    "プログラムフォルダー（NET.txt、NET.inf または VELA.ini があるフォルダー）"
                    "ならそのフォルダー、どちらでもなければ最初の起動で選んだフォルダーです。"
                    "まだ選んでいないときは、事務所のデータの場所（新しい事務所、この機械にある"
                    "事務所、ほかの機械のサーバーにある事務所）を尋ね、設定ファイルを書いてから"
                    "起動します。\n"
                    "\n"
                    "プログラムフォルダーの親フォルダーがデータルートです。見積データベース "
                    "V_DEDEV.FDB、このワークステーションの作業用データベース "
                    "LOCAL/VELA_MITU64.FDB、"
                    "終了のたびに書くバックアップ BACK_UP/ と、専用のデータベースサーバーの "
                    "FIREBIRD/ を置きます。VELA.ini のポート（既定 3060）で応答するサーバーが"
                    "なければ、FIREBIRD/ に 127.0.0.1 "
                    "だけで待ち受ける専用のサーバーを起動します。"),
            {{QStringLiteral("folder"),
              QStringLiteral("フォルダー"),
              QStringLiteral("このフォルダーをプログラムフォルダーとして起動します。")}},
            {},
            {{QStringLiteral("ファイル"),
              QStringLiteral("プログラムフォルダーの設定ファイル:\n"
                             "\n"
                             "  NET.txt        起動のたびに書く、見積データベースのパス\n"
                             "  NET.inf        ほかの機械のサーバー: 1行目 サーバー名、\n"
                             "                 2行目 そのサーバーでのデータベースのパス、\n"
                             "                 3行目 ほかのプログラムのフォルダー\n"
                             "  PASS.inf       1行目 データベースのパスワード\n"
                             "  EXE_PATH.inf   1行目 ほかのプログラムのフォルダー\n"
                             "  VELA.ini       [server] port, lockTimeout; [user] staffCode;\n"
                             "                 [office] name（帳票に印刷する会社名）\n"
                             "  IN_00_MITU.PDF ヘルプで開く操作マニュアル（ないときはインストール"
                             "したもの）\n"
                             "\n"
                             "最初の起動で選んだプログラムフォルダーは ~/.config/VELA/vela.ini "
                             "に記録します。"),
              true},
             exitStatus(QStringLiteral("  0  終了しました\n"
                                       "  1  同じプログラムフォルダーで見積画面がすでに動いています"
                                       "（その画面を前に出します）\n"
                                       "  2  設定ファイルかデータベースの誤りで起動できません\n")),
             seeAlso(QStringLiteral("vela-print(1), vela-masters(1), vela-takeoff(1), "
                                    "vela-admin(1)"))}};
}

// The fourth member of the document option, "estimate", is its default. The usage shows --document
// nested inside the --pdf brackets, and the example section is kept for the manual page.
ProgramHelp printHelp()
{
    return {QStringLiteral("vela-print"),
            QStringLiteral("見積書・実行予算書の印刷と PDF 保存"),
            {QStringLiteral("[--pdf ファイル [--document 帳票]]")},
            QStringLiteral(
                    "見積画面の「印刷」が、プログラムフォルダーに 見積印刷番号.TXT と印刷用の"
                    "データを用意してから起動します。見積印刷のウィンドウで見積書か実行予算書を"
                    "表示し、印刷するか PDF に保存します。\n"
                    "\n"
                    "--pdf を付けるとウィンドウを開かずに PDF を書き、終了します。"),
            {{QStringLiteral("pdf"),
              QStringLiteral("ファイル"),
              QStringLiteral("ウィンドウを開かずにこのファイルに PDF を書きます（相対パスは"
                             "プログラムフォルダーから）。")},
             {QStringLiteral("document"),
              QStringLiteral("帳票"),
              QStringLiteral("estimate（見積書）か budget（実行予算書）。"),
              QStringLiteral("estimate")}},
            {},
            {exitStatus(QStringLiteral("  0  PDF を書きました（またはウィンドウを閉じました）\n"
                                       "  1  印刷データがないか、PDF を書けません\n"
                                       "  2  使い方の誤り\n")),
             {QStringLiteral("例"),
              QStringLiteral("  vela-print --pdf estimate.pdf\n"
                             "  vela-print --pdf budget.pdf --document budget"),
              true},
             seeAlso(QStringLiteral("vela(1)"))}};
}

// The file-format section is manual-page-only, so --help gives the option and exit codes while the
// column layout of the pick-up file stays in the manual page.
ProgramHelp takeoffHelp()
{
    return {QStringLiteral("vela-takeoff"),
            QStringLiteral("仕上積算表: 仕上と拾い出し数量から見積を作る"),
            {QStringLiteral("[--csv ファイル]")},
            QStringLiteral(
                    "表紙の「仕上積算表」（CAD取込）がプログラムフォルダーで起動します。部位ごとの"
                    "仕上と拾い出し数量から、集計表に部位、内訳書に仕上、明細書にその部材を並べた"
                    "見積を一度に作り、見積画面を起動し直して終了します。\n"
                    "\n"
                    "--csv を付けるとウィンドウを開かずに、拾い出しのファイルから見積を作ります。"
                    "誤りのあるファイルは、その行と列を示して何も書かずに終わります。"),
            {{QStringLiteral("csv"),
              QStringLiteral("ファイル"),
              QStringLiteral(
                      "ウィンドウを開かずに、このファイルの拾い出し数量から見積を作ります。")}},
            {},
            {{QStringLiteral("拾い出しのファイル"),
              QStringLiteral("カンマ区切りのテキスト（UTF-8 または Shift-JIS）で、1行に仕上を1つ:\n"
                             "\n"
                             "  1列目 部位のコードか名前\n"
                             "  2列目 仕上の番号か名前\n"
                             "  3列目 数量（小数2桁まで。カンマを含むときは \"1,200.5\" のように"
                             "引用符で囲む）\n"
                             "  4列目 場所（省略可。備考になります）\n"
                             "\n"
                             "空行と # で始まる行は読み飛ばします。3列目が 数量 の最初の行は"
                             "見出しです。"),
              true},
             exitStatus(QStringLiteral("  0  見積を作りました\n"
                                       "  1  ファイルかデータベースの誤りで、何も書きませんでした\n"
                                       "  2  使い方の誤り\n")),
             seeAlso(QStringLiteral("vela(1)"))}};
}

// Builds the page table before the aggregate, because both the section text and the --page default
// come from the masters table. Each name returned by masterPageNames must resolve through
// masterPageNamed, since its result is dereferenced without a check.
ProgramHelp mastersHelp()
{
    QString pages;
    for (const QString &name : masters::masterPageNames())
        pages += QStringLiteral("  %1  %2\n")
                         .arg(name, -12)
                         .arg(masters::masterPageTitle(*masters::masterPageNamed(name)));
    // Unlike most sections, the page list has no manualPageOnly flag, so --help also prints it;
    // users need the names to pass to --page.
    return {QStringLiteral("vela-masters"),
            QStringLiteral("マスター登録（工種、部材、単位、顧客、仕入先、社員、支店、複合部材）"),
            {QStringLiteral("[--page ページ]")},
            QStringLiteral(
                    "見積画面のマスターのボタンが、プログラムフォルダーでそのマスターのページを"
                    "開いて起動します。各ページは表の中でそのまま編集し、セルを離れたときに"
                    "保存します。CSV の出力と取込もここで行います。"),
            {{QStringLiteral("page"),
              QStringLiteral("ページ"),
              QStringLiteral("最初に開くページ（下の一覧の名前）。"),
              masters::masterPageName(masters::MasterPage::Materials)}},
            {},
            {{QStringLiteral("ページ"), pages},
             exitStatus(QStringLiteral("  0  ウィンドウを閉じました\n"
                                       "  1  設定ファイルかデータベースの誤りで開けません\n"
                                       "  2  使い方の誤り\n")),
             seeAlso(QStringLiteral("vela(1)"))}};
}

// Has no usage forms, options or arguments; the aggregate stops at its sections, and the only
// section is the exit status with codes 0 and 2.
ProgramHelp demoHelp()
{
    return {QStringLiteral("vela-demo"),
            QStringLiteral("デモの事務所を作る"),
            {},
            QStringLiteral(
                    "今のフォルダーをプログラムフォルダーとし、その親フォルダー（データルート）"
                    "に見積データベースを作って、デモの事務所のマスターと見積を入れます。"
                    "データルートが空のとき（プログラムフォルダーのほかに何もないとき）か、"
                    "すでにデータルートのときだけ書き込み、書いた場所を表示します。"),
            {},
            {},
            {exitStatus(
                    QStringLiteral("  0  デモのデータを入れました（入っていたときは何もしません）\n"
                                   "  2  書き込めないフォルダーか、データベースの誤り\n"))}};
}

// The --manual option has an empty valueName, which makes it a flag. The single plain argument
// names the output folder.
ProgramHelp screenshotsHelp()
{
    return {QStringLiteral("vela-screenshots"),
            QStringLiteral("画面の写真を撮る"),
            {QStringLiteral("[--manual] 出力フォルダー")},
            QStringLiteral(
                    "データベースのあるプログラムフォルダーで、見本の見積を表紙と三つのシート、"
                    "選択の画面とマスター登録に表示し、それぞれの写真を出力フォルダーに"
                    "保存します。--manual を付けると、操作マニュアルに載せる大きさで、"
                    "マニュアルに載せるほかの画面の写真も撮ります。"),
            {{QStringLiteral("manual"), {}, QStringLiteral("操作マニュアルの写真を撮ります。")}},
            {QStringLiteral("出力フォルダー")},
            {exitStatus(QStringLiteral("  0  すべて撮りました\n"
                                       "  1  撮れなかった写真があります\n"
                                       "  2  使い方の誤り\n"))}};
}

// Two plain arguments that every call gives, in the order listed in the usage line.
ProgramHelp manualHelp()
{
    return {QStringLiteral("vela-manual"),
            QStringLiteral("操作マニュアルの PDF を作る"),
            {QStringLiteral("原稿フォルダー PDFファイル")},
            QStringLiteral("原稿フォルダーの章（Markdown、ファイル名の順）と写真から、目次と"
                           "しおりのついた A4 の操作マニュアルを PDF に書きます。"),
            {},
            {QStringLiteral("原稿フォルダー"), QStringLiteral("PDFファイル")},
            {exitStatus(QStringLiteral("  0  書きました\n"
                                       "  1  原稿を読めないか、PDF を書けません\n"
                                       "  2  使い方の誤り\n"))}};
}

// The program that writes manual pages describes itself in the same form, with the output folder
// as its one plain argument.
ProgramHelp manualPagesHelp()
{
    return {QStringLiteral("vela-manpages"),
            QStringLiteral("各プログラムの man ページを作る"),
            {QStringLiteral("出力フォルダー")},
            QStringLiteral("インストールする各プログラムの man ページ（セクション 1）を、--help と"
                           "同じ説明から出力フォルダーに書きます。"),
            {},
            {QStringLiteral("出力フォルダー")},
            {exitStatus(QStringLiteral("  0  書きました\n"
                                       "  1  書けません\n"
                                       "  2  使い方の誤り\n"))}};
}

// The order here is the order the manual pages are produced. adminHelp comes from admincommands.h;
// demo, screenshots, manual and manpages are described above but are not in this list.
std::vector<ProgramHelp> installedPrograms()
{
    return {velaHelp(), printHelp(), takeoffHelp(), mastersHelp(), adminHelp()};
}

} // namespace vela::app
