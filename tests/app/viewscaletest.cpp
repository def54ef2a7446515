/*
 * Tests the pure scale arithmetic behind the window's fit and zoom. It covers the first-show fit
 * (enlarging the base layout by a density-dependent share, then fitting it into the work area,
 * capped at 130) and the zoom-in and zoom-out checks. It also covers the measured scale, the
 * scaleFactor.txt writer and the wheel's font-size step. None of these needs a window, so the test
 * runs without a GUI. The data rows carry the worked figures.
 */
#include "app/viewscale.h"
#include "app/startuperrors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vela::app;

class ViewScaleTest : public QObject
{
    Q_OBJECT
private slots:
    void enlargesTheBaseByAShareOfTheScreenDensity_data();
    void enlargesTheBaseByAShareOfTheScreenDensity();
    void fitsTheEnlargedBaseIntoTheWorkAreaUpTo130_data();
    void fitsTheEnlargedBaseIntoTheWorkAreaUpTo130();
    void zoomInIsRefusedWhenTheReferenceFieldWouldPassTheWorkArea_data();
    void zoomInIsRefusedWhenTheReferenceFieldWouldPassTheWorkArea();
    void zoomOutIsUndoneSilentlyBelowHalfTheWorkArea_data();
    void zoomOutIsUndoneSilentlyBelowHalfTheWorkArea();
    void measuresTheScaleOnMemo05ToTwoDecimals_data();
    void measuresTheScaleOnMemo05ToTwoDecimals();
    void scaleFactorFileHoldsOnlyTheNewFigure_data();
    void scaleFactorFileHoldsOnlyTheNewFigure();
    void scaleFactorInAMissingFolderIsAConfigError();
    void wheelStepsTheSheetFontByOnePointBetween8And25_data();
    void wheelStepsTheSheetFontByOnePointBetween8And25();
};

// Scales are compared to three decimals, which is finer than anything the window shows.
static QString threeDecimals(double value)
{
    return QString::number(value, 'f', 3);
}

void ViewScaleTest::enlargesTheBaseByAShareOfTheScreenDensity_data()
{
    QTest::addColumn<int>("workAreaWidth");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<QSizeF>("enlarged"); // of a 1000 × 600 base

    // 96 dpi adds 1 %, so 1000 × 600 becomes 1010 × 606.
    QTest::newRow("96 dpi adds 1 %") << 1920 << 96.0 << QSizeF(1010, 606);
    QTest::newRow("100 dpi on a narrow screen still adds 1 %")
            << 1600 << 100.0 << QSizeF(1010, 606);
    QTest::newRow("120 dpi on a wide screen adds 2.5 %") << 1920 << 120.0 << QSizeF(1025, 615);
    // 175 / 96 ≈ 1.8229, and twice that is ≈ 3.646 %. The base becomes 1036.458 × 621.875.
    QTest::newRow("175 dpi on a wide screen adds twice d/96")
            << 1920 << 175.0 << QSizeF(1036.458, 621.875);
    // A single dpi more changes the rule: 8 × 176 / 96 ≈ 14.667 %, so the base becomes 1146.667 ×
    // 688.
    QTest::newRow("176 dpi on a wide screen adds eight times d/96")
            << 1920 << 176.0 << QSizeF(1146.667, 688);
    QTest::newRow("1680 pixels count as wide") << 1680 << 120.0 << QSizeF(1025, 615);
    // 11 × 120 / 96 = 13.75 %, so the base becomes 1137.5 × 682.5. The same dpi on 1680 pixels
    // adds only 2.5 %.
    QTest::newRow("1679 pixels count as narrow: 11 times d/96")
            << 1679 << 120.0 << QSizeF(1137.5, 682.5);
    QTest::newRow("144 dpi on a narrow screen adds 16.5 %") << 1600 << 144.0 << QSizeF(1165, 699);
}

void ViewScaleTest::enlargesTheBaseByAShareOfTheScreenDensity()
{
    QFETCH(int, workAreaWidth);
    QFETCH(double, dpi);
    QFETCH(QSizeF, enlarged);
    const FirstShowFit fit
            = fitOnFirstShow({QSizeF(1000, 600), QSize(workAreaWidth, 1040), dpi, 0});
    // Comparing text rounded to three decimals avoids exact floating-point equality.
    QCOMPARE(threeDecimals(fit.base.width()), threeDecimals(enlarged.width()));
    QCOMPARE(threeDecimals(fit.base.height()), threeDecimals(enlarged.height()));
}

void ViewScaleTest::fitsTheEnlargedBaseIntoTheWorkAreaUpTo130_data()
{
    QTest::addColumn<QSizeF>("base");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<int>("workCloseLeft");
    QTest::addColumn<double>("scale"); // on a 1920 × 1040 work area
    QTest::addColumn<bool>("capped");

    // The enlarged base 1414 × 909 gives 1040 / 909 ≈ 1.14411 against 1920 / 1414 ≈ 1.358. The
    // height gives the smaller ratio and wins.
    QTest::newRow("a tall layout is limited by the height, base +1 %")
            << QSizeF(1400, 900) << 96.0 << 1000 << 114.411 << false;
    // The enlarged base 1818 × 606 gives 1920 / 1818 ≈ 1.05611, the smaller of the two ratios.
    QTest::newRow("a wide layout is limited by the width, base +1 %")
            << QSizeF(1800, 600) << 96.0 << 1000 << 105.611 << false;
    QTest::newRow("a denser screen fits the further enlarged base")
            << QSizeF(1400, 900) << 120.0 << 1000 << 112.737 << false;
    QTest::newRow("WorkClose that stays on the screen keeps the ratio")
            << QSizeF(1000, 1000) << 96.0 << 1800 << 102.970 << false;
    // The row's name says the tenth comes off: 92.673 is 102.970 × 0.9.
    QTest::newRow("WorkClose pushed off the screen by the scale takes a tenth off")
            << QSizeF(1000, 1000) << 96.0 << 1900 << 92.673 << false;
    // The height ratio is 1040 / 707 ≈ 1.471, which is above the cap, so the scale is held at 130
    // and flagged as capped.
    QTest::newRow("a small layout is capped at 130")
            << QSizeF(1000, 700) << 96.0 << 1000 << 130.0 << true;
    // The height ratio is 1040 / 808 ≈ 1.28713, just under the cap, so no flag is set.
    QTest::newRow("just under 130 is not capped")
            << QSizeF(1000, 800) << 96.0 << 1000 << 128.713 << false;
    QTest::newRow("the tenth comes off before the cap")
            << QSizeF(1400, 700) << 96.0 << 1500 << 122.207 << false;
}

void ViewScaleTest::fitsTheEnlargedBaseIntoTheWorkAreaUpTo130()
{
    QFETCH(QSizeF, base);
    QFETCH(double, dpi);
    QFETCH(int, workCloseLeft);
    QFETCH(double, scale);
    QFETCH(bool, capped);
    const FirstShowFit fit = fitOnFirstShow({base, QSize(1920, 1040), dpi, workCloseLeft});
    QCOMPARE(threeDecimals(fit.scale), threeDecimals(scale));
    QCOMPARE(fit.capped, capped);
}

void ViewScaleTest::zoomInIsRefusedWhenTheReferenceFieldWouldPassTheWorkArea_data()
{
    QTest::addColumn<int>("referenceRight");
    QTest::addColumn<int>("workAreaWidth");
    QTest::addColumn<bool>("kept");

    QTest::newRow("plenty of room") << 1000 << 1920 << true;
    // 1600 × 1.1 = 1760, which lands exactly on the edge and is still allowed.
    QTest::newRow("a step ending exactly at the edge") << 1600 << 1760 << true;
    // 1601 × 1.1 = 1761.1, one pixel past the edge, so the step is refused.
    QTest::newRow("a step ending a pixel beyond the edge") << 1601 << 1760 << false;
    QTest::newRow("a window that already fills the width") << 1900 << 1920 << false;
}

void ViewScaleTest::zoomInIsRefusedWhenTheReferenceFieldWouldPassTheWorkArea()
{
    QFETCH(int, referenceRight);
    QFETCH(int, workAreaWidth);
    QFETCH(bool, kept);
    // The work area width is passed twice, as the last two fields.
    const ZoomStep step = zoomIn({referenceRight, workAreaWidth, workAreaWidth});
    QCOMPARE(step.kept(), kept);
    // A refused step reports a factor of 1.0, so multiplying by it leaves the scale as it was.
    QCOMPARE(step.factor, kept ? 1.1 : 1.0);
    QCOMPARE(step.message, kept ? QString() : u"これ以上拡大できません。"_qs);
}

void ViewScaleTest::zoomOutIsUndoneSilentlyBelowHalfTheWorkArea_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<bool>("kept");

    // With an 1800 px work area, half is 900, and the step is judged on the width after it.
    QTest::newRow("a window as wide as the work area") << 1800 << true;
    // 1000 × 0.9 = 900, exactly half, so the step is kept.
    QTest::newRow("a step ending exactly at half") << 1000 << true;
    // 999 × 0.9 = 899.1, below half, so the step is undone. Unlike zoom-in, no message is given.
    QTest::newRow("a step ending below half") << 999 << false;
}

void ViewScaleTest::zoomOutIsUndoneSilentlyBelowHalfTheWorkArea()
{
    QFETCH(int, windowWidth);
    QFETCH(bool, kept);
    const ZoomStep step = zoomOut({windowWidth / 2, windowWidth, 1800});
    QCOMPARE(step.kept(), kept);
    QCOMPARE(step.factor, kept ? 0.9 : 1.0);
    QVERIFY(step.message.isEmpty());
}

void ViewScaleTest::measuresTheScaleOnMemo05ToTwoDecimals_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("left");
    QTest::addColumn<double>("baseWidth");
    QTest::addColumn<double>("scale");

    QTest::newRow("exact") << 400 << 100 << 1000.0 << 79.28;
    QTest::newRow("rounded up from 42.4752") << 300 << 81 << 1414.0 << 42.48;
    QTest::newRow("rounded down from 54.7195") << 350 << 57 << 1212.0 << 54.72;
}

void ViewScaleTest::measuresTheScaleOnMemo05ToTwoDecimals()
{
    QFETCH(int, width);
    QFETCH(int, left);
    QFETCH(double, baseWidth);
    QFETCH(double, scale);
    // The result is already rounded to two decimals, so it is compared exactly.
    QCOMPARE(measuredScale(width, left, baseWidth), scale);
}

void ViewScaleTest::scaleFactorFileHoldsOnlyTheNewFigure_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("contents");

    // Whole numbers are written without a decimal part, and each figure ends in CRLF.
    QTest::newRow("two decimals") << 128.71 << QByteArray("128.71\r\n");
    QTest::newRow("whole number") << 110.0 << QByteArray("110\r\n");
}

void ViewScaleTest::scaleFactorFileHoldsOnlyTheNewFigure()
{
    QFETCH(double, value);
    QFETCH(QByteArray, contents);
    QTemporaryDir folder;
    QFile file(QDir(folder.path()).filePath(u"scaleFactor.txt"_qs));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A longer earlier value plus an extra line must both disappear, so the file is truncated
    // rather than overwritten in place.
    file.write("135.5\r\nleft over\r\n");
    file.close();

    writeScaleFactor(folder.path(), value);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), contents);
}

void ViewScaleTest::scaleFactorInAMissingFolderIsAConfigError()
{
    QTemporaryDir root;
    try {
        writeScaleFactor(QDir(root.path()).filePath(u"gone"_qs), 100);
        QFAIL("wrote into a folder that does not exist");
    } catch (const ConfigError &e) {
        // The error message must name the file it could not write.
        QVERIFY2(e.message().contains(u"scaleFactor.txt"_qs), qPrintable(e.message()));
    }
}

void ViewScaleTest::wheelStepsTheSheetFontByOnePointBetween8And25_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<WheelTurn>("turn");
    QTest::addColumn<int>("stepped");

    // Each turn moves the size by one point, clamped to 8–25.
    QTest::newRow("down from 12") << 12 << WheelTurn::Down << 11;
    QTest::newRow("up from 12") << 12 << WheelTurn::Up << 13;
    QTest::newRow("down from 9 reaches 8") << 9 << WheelTurn::Down << 8;
    QTest::newRow("down at 8 stays 8") << 8 << WheelTurn::Down << 8;
    QTest::newRow("up from 24 reaches 25") << 24 << WheelTurn::Up << 25;
    QTest::newRow("up at 25 stays 25") << 25 << WheelTurn::Up << 25;
    // A size of 0 lies below the range and is brought up to 8 whichever way the wheel turns.
    QTest::newRow("an unreadable size 0 becomes 8 going down") << 0 << WheelTurn::Down << 8;
    QTest::newRow("an unreadable size 0 becomes 8 going up") << 0 << WheelTurn::Up << 8;
}

void ViewScaleTest::wheelStepsTheSheetFontByOnePointBetween8And25()
{
    QFETCH(int, size);
    QFETCH(WheelTurn, turn);
    QFETCH(int, stepped);
    QCOMPARE(steppedSheetFontSize(size, turn), stepped);
}

QTEST_GUILESS_MAIN(ViewScaleTest)
#include "viewscaletest.moc"
