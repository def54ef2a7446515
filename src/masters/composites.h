#pragma once

#include <QStringList>

#include "base/messages.h"
#include "db/transaction.h"

#include <QString>

#include <optional>
#include <vector>

namespace vela::masters {

// Composite unit prices (複合単価, 複合部材) and finishing sets (仕上): a head in MAS_SIAGE01 with
// a name, a specification, a unit and per-unit cost and price, and its components in
// MAS_SIAGE02, filed by part (部位, MAS_BUI). The tables keep money and factors as floating
// point; here they are whole yen and factors at ten-thousandths, read and written exactly.
// A head's cost is always the sum of its components' budget amounts (KIN_03) and its price the
// sum of their estimate amounts (KIN_04).

// A part (部位) of MAS_BUI.
struct Part
{
    qint64 bui = 0;
    QString name;
};

// Factors (TAN_SUU, quantity of a component per unit of its head) travel as ten-thousandths.
constexpr qint64 factorScale = 10000;

// Where a component came from, kept as stored when the master program rewrites it: the material
// (work type, number, digits, supplier, KOUSYU), its third name and its labour factors.
struct ComponentSource
{
    std::optional<qint64> blKubun, bmKubun, bsKubun, keta, tCd2, kousyu;
    std::optional<QString> name03;
    std::optional<double> whsuu, whros;

    friend bool operator==(const ComponentSource &, const ComponentSource &) = default;
};

struct CompositeComponent
{
    std::optional<qint64> kamoku;
    std::optional<QString> name01, name02, tan;
    std::optional<qint64> factor;       // TAN_SUU at factorScale
    std::optional<qint64> kin01, kin02; // cost and price of one unit of the component
    std::optional<qint64> kin03, kin04; // budget and estimate amounts per unit of the head
    ComponentSource source = {};

    friend bool operator==(const CompositeComponent &, const CompositeComponent &) = default;
};

struct CompositeHead
{
    qint64 bui = 0;
    qint64 bangou = 0; // number within the part
    std::optional<QString> name01, name02, tan;
    std::optional<qint64> kin01, kin02; // cost and price per unit

    friend bool operator==(const CompositeHead &, const CompositeHead &) = default;
};

struct Composite
{
    CompositeHead head;
    std::vector<CompositeComponent> components;

    friend bool operator==(const Composite &, const Composite &) = default;
};

// The parts in display order.
std::vector<Part> selectParts(db::Transaction &estimate);
// The name of a part; none when the master has no such part.
std::optional<QString> partName(db::Transaction &estimate, qint64 bui);

// The column title of the composite picker last clicked: the search orders by it after the part.
enum class CompositeOrder { Default, Name01, Name02, Tan, Kin02, Kin01, Bui, Bangou };

// The search of the composite picker (複合部材選択): heads with a name or a specification, of the
// part when one is given, holding each non-empty key in their name or specification, in its
// half-width or its full-width form (both keys must match). A key is taken literally.
struct CompositeSearch
{
    qint64 bui = 0; // 0: every part
    QString key1, key2;
    CompositeOrder order = CompositeOrder::Default;
};
std::vector<CompositeHead> searchComposites(db::Transaction &estimate,
                                            const CompositeSearch &search);

// The components of a head in their order.
std::vector<CompositeComponent>
selectComponents(db::Transaction &estimate, qint64 bui, qint64 bangou);
// A head with its components; none when there is no such head.
std::optional<Composite> selectComposite(db::Transaction &estimate, qint64 bui, qint64 bangou);

// What the composite picker hands back (SET_PICK): the part and number of the one composite
// taken, or -999 for both when several were taken; the heads taken in either case.
struct CompositePick
{
    qint64 bui = 0;
    qint64 bangou = 0;
    std::vector<CompositeHead> heads; // the heads taken, in list order
    bool several() const { return bui == severalPicked && bangou == severalPicked; }
    static constexpr qint64 severalPicked = -999;
};
CompositePick compositePick(std::vector<CompositeHead> taken);

// A line of the estimate under a composite line, as registration files it.
struct ChildLine
{
    std::optional<qint64> kamoku;
    std::optional<QString> name01, name02, tan;
    std::optional<qint64> mKazu;        // estimate quantity at factorScale
    std::optional<qint64> kin01, kin02; // cost and price
};

// A child line as a component per unit of its head: the factor is the child's quantity divided
// by the head's quantity (a head without quantity counts as one; the sheet writes components
// as factor × head quantity), the amounts per unit are factor × cost and factor × price in
// whole yen, truncated toward zero.
CompositeComponent componentOf(const ChildLine &child, std::optional<qint64> headQuantity);

// The fields of the composite registration (複合単価マスター登録) as the user left them.
struct CompositeForm
{
    qint64 bui = 0;                     // E_CNT1
    QString name01;                     // E_NAME01
    QString name02;                     // E_NAME02
    QString tan;                        // E_TAN
    std::optional<qint64> kin01, kin02; // E_KIN_01, E_KIN_02: replaced by the component sums
};

// 登録 OK: the composite with the form's name and specification in the part is replaced (it
// keeps its number) or a new one is numbered after the part's highest (1 in an empty part);
// other heads of the same name and specification in the part go, with their components. The
// components that have a name or a specification are stored in order, and the head's cost and
// price become the sums of their amounts, whatever the form said. Returns the number, or none
// when the form has neither name nor specification or no part (nothing changed). Runs in the
// caller's transaction: a failure half way leaves the master as it was.
std::optional<qint64> registerComposite(db::Transaction &estimate,
                                        const CompositeForm &form,
                                        const std::vector<CompositeComponent> &components);

// "\n\r　　　\n\r指定区分の歩掛マスターを登録しますか？" after the line's name.
QString factorQuestion(const QString &lineName);

// 歩掛登録: the components of the finishing set (bui, bangou) replaced by the child lines that
// have a name or a specification, and the set's cost and price set to their sums. Returns false
// (nothing changed) when the set does not exist, after saying so.
bool registerFactors(db::Transaction &estimate,
                     qint64 bui,
                     qint64 bangou,
                     const std::vector<CompositeComponent> &components,
                     base::Messages &messages);

// --- The composite master of the master program ---

// The heads of a part in the master's order, named or not.
std::vector<CompositeHead> selectHeads(db::Transaction &estimate, qint64 bui);

// A component's amounts per unit of its head made again from its factor and its cost and
// price (factor × cost, factor × price in whole yen, truncated toward zero).
void recalculate(CompositeComponent &component);
// Whether a component is kept: it has a name or a specification.
bool isKept(const CompositeComponent &component);
// The head's cost and price as the sums of its kept components' amounts.
void sumComponents(Composite &composite);

// What a save of the composite master leaves: whether it wrote, and the composite as now
// stored (the other workstation's version when its change was kept; none when it is gone).
struct CompositeSave
{
    bool saved = false;
    std::optional<Composite> stored;
};

// Writes a composite edited in the master program: a new one (no `asSeen`) is numbered after
// the part's highest; an existing one keeps its part, number and display place and is written
// only while it is stored as `asSeen` (as the user last saw it, or was asked about). A head needs
// a name or a specification and a part of the master, and no other head of the part may have
// the same name and specification. Components without name and specification are dropped; the
// head's cost and price become the sums of the components' amounts.
CompositeSave saveComposite(db::Transaction &estimate,
                            const std::optional<Composite> &asSeen,
                            Composite edited,
                            base::Messages &messages);

// "この複合部材は他の端末で削除されています。…"
QString compositeDeletedMessage();

// Where a composite is used, one reason a place; empty when nowhere.
QStringList compositeUses(db::Transaction &estimate, const CompositeHead &head);

// Deletes a composite with its components (the caller asked first), unless an estimate line was
// made from it: then that is told and nothing is deleted. Returns whether it was deleted.
bool deleteComposite(db::Transaction &estimate,
                     const CompositeHead &head,
                     base::Messages &messages);

} // namespace vela::masters
