// The spin field: its value rule, the clamping on losing the focus and the
// buttons, as the pure rules and on the real widget.

#include "SpinValue.h"
#include "TSpinEdit.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

class TestSpinEdit : public QObject {
    Q_OBJECT

private slots:
    void value_data();
    void value();
    void correction_data();
    void correction();
    void widgetValueFollowsText_data();
    void widgetValueFollowsText();
    void lettersCanBeTyped();
    void focusOutClamps_data();
    void focusOutClamps();
    void buttonsStepAndClamp_data();
    void buttonsStepAndClamp();
    void keysStep();

private:
    static constexpr controls::SpinLimits kLimits {1, 100};
};

void TestSpinEdit::value_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");

    QTest::newRow("start") << QStringLiteral("23") << 23;
    QTest::newRow("empty gives the minimum") << QString() << 1;
    QTest::newRow("letters give the minimum") << QStringLiteral("abc") << 1;
    QTest::newRow("lone sign") << QStringLiteral("-") << 1;
    QTest::newRow("trailing blank rejected") << QStringLiteral("23 ") << 1;
    QTest::newRow("leading blanks accepted") << QStringLiteral("  23") << 23;
    QTest::newRow("above the maximum stays as typed") << QStringLiteral("250") << 250;
    QTest::newRow("zero stays as typed") << QStringLiteral("0") << 0;
    QTest::newRow("negative") << QStringLiteral("-5") << -5;
    QTest::newRow("hex after $") << QStringLiteral("$10") << 16;
    QTest::newRow("hex after 0x") << QStringLiteral("0x1F") << 31;
    QTest::newRow("out of 32-bit range") << QStringLiteral("2147483648") << 1;
    QTest::newRow("largest") << QStringLiteral("2147483647") << 2147483647;
}

void TestSpinEdit::value()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(controls::spinValue(text, kLimits), value);
}

void TestSpinEdit::correction_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("corrected"); // -1: the text stays

    QTest::newRow("inside") << QStringLiteral("23") << -1;
    QTest::newRow("minimum") << QStringLiteral("1") << -1;
    QTest::newRow("maximum") << QStringLiteral("100") << -1;
    QTest::newRow("zero") << QStringLiteral("0") << 1;
    QTest::newRow("negative") << QStringLiteral("-7") << 1;
    QTest::newRow("above") << QStringLiteral("101") << 100;
    QTest::newRow("hex above") << QStringLiteral("$FF") << 100;
    QTest::newRow("hex inside stays hex") << QStringLiteral("$10") << -1;
    QTest::newRow("letters stay") << QStringLiteral("abc") << -1;
    QTest::newRow("empty stays") << QString() << -1;
}

void TestSpinEdit::correction()
{
    QFETCH(QString, text);
    QFETCH(int, corrected);
    const std::optional<int> result = controls::spinCorrection(text, kLimits);
    QCOMPARE(result.value_or(-1), corrected);
}

void TestSpinEdit::widgetValueFollowsText_data()
{
    value_data();
}

void TestSpinEdit::widgetValueFollowsText()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    TSpinEdit spin;
    spin.setRange(1, 100);
    spin.setValue(23);
    spin.lineEdit()->setText(text);
    QCOMPARE(spin.value(), value);
    QCOMPARE(spin.text(), text);
}

void TestSpinEdit::lettersCanBeTyped()
{
    TSpinEdit spin;
    spin.setRange(1, 100);
    spin.setValue(23);
    spin.show();
    QVERIFY(QTest::qWaitForWindowExposed(&spin));
    spin.lineEdit()->selectAll();
    QSignalSpy changes(&spin, &TSpinEdit::valueChanged);
    QTest::keyClicks(&spin, QStringLiteral("4x"));
    QCOMPARE(spin.text(), QStringLiteral("4x"));
    QCOMPARE(spin.value(), 1);
    QCOMPARE(changes.count(), 2); // 4, then 1
}

void TestSpinEdit::focusOutClamps_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("afterFocusOut");

    QTest::newRow("inside stays") << QStringLiteral("42") << QStringLiteral("42");
    QTest::newRow("above to maximum") << QStringLiteral("250") << QStringLiteral("100");
    QTest::newRow("zero to minimum") << QStringLiteral("0") << QStringLiteral("1");
    QTest::newRow("negative to minimum") << QStringLiteral("-3") << QStringLiteral("1");
    QTest::newRow("letters stay") << QStringLiteral("abc") << QStringLiteral("abc");
    QTest::newRow("hex inside stays") << QStringLiteral("$20") << QStringLiteral("$20");
}

void TestSpinEdit::focusOutClamps()
{
    QFETCH(QString, text);
    QFETCH(QString, afterFocusOut);
    QWidget window;
    auto *spin = new TSpinEdit(&window);
    spin->setRange(1, 100);
    auto *other = new QLineEdit(&window);
    other->move(0, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    spin->lineEdit()->setText(text);
    QCOMPARE(spin->text(), text); // typing alone never corrects

    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(spin, &focusOut);
    QCOMPARE(spin->text(), afterFocusOut);
}

void TestSpinEdit::buttonsStepAndClamp_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("after");

    QTest::newRow("up from start") << QStringLiteral("23") << 1 << QStringLiteral("24");
    QTest::newRow("down from start") << QStringLiteral("23") << -1 << QStringLiteral("22");
    QTest::newRow("up at maximum") << QStringLiteral("100") << 1 << QStringLiteral("100");
    QTest::newRow("down at minimum") << QStringLiteral("1") << -1 << QStringLiteral("1");
    QTest::newRow("up from letters steps from the minimum") << QStringLiteral("abc") << 1 << QStringLiteral("2");
    QTest::newRow("down from above the maximum") << QStringLiteral("250") << -1 << QStringLiteral("100");
    QTest::newRow("up from hex") << QStringLiteral("$10") << 1 << QStringLiteral("17");
}

void TestSpinEdit::buttonsStepAndClamp()
{
    QFETCH(QString, text);
    QFETCH(int, steps);
    QFETCH(QString, after);
    TSpinEdit spin;
    spin.setRange(1, 100);
    spin.lineEdit()->setText(text);
    spin.stepBy(steps);
    QCOMPARE(spin.text(), after);
}

void TestSpinEdit::keysStep()
{
    TSpinEdit spin;
    spin.setRange(1, 100);
    spin.setValue(23);
    spin.show();
    QVERIFY(QTest::qWaitForWindowExposed(&spin));
    QTest::keyClick(&spin, Qt::Key_Up);
    QCOMPARE(spin.value(), 24);
    QTest::keyClick(&spin, Qt::Key_Down);
    QTest::keyClick(&spin, Qt::Key_Down);
    QCOMPARE(spin.value(), 22);
}

QTEST_MAIN(TestSpinEdit)
#include "tst_spinedit.moc"
