/*
 * Builds the spin field on QAbstractSpinBox with the line edit's text as its only state. Each text
 * change runs takeText, which parses the text and caches the value. setValue, stepping and losing
 * the focus all work by writing new text.
 */
#include "TSpinEdit.h"

#include <QLineEdit>

#include <algorithm>
#include <limits>

TSpinEdit::TSpinEdit(QWidget *parent)
    : QAbstractSpinBox(parent)
{
    // Qt's own value machinery stays idle: the text alone is the state.
    setKeyboardTracking(false);
    connect(lineEdit(), &QLineEdit::textChanged, this, &TSpinEdit::takeText);
    // Parses the initial text once, because no textChanged fires for text already there.
    takeText(lineEdit()->text());
}

void TSpinEdit::takeText(const QString &text)
{
    const int value = controls::spinValue(text, m_limits);
    if (value == m_value)
        return;
    m_value = value;
    emit valueChanged(value);
}

void TSpinEdit::setValue(int value)
{
    lineEdit()->setText(QString::number(m_limits.clamp(value)));
}

void TSpinEdit::setRange(int minimum, int maximum)
{
    m_limits = {minimum, maximum};
    takeText(lineEdit()->text());
}

void TSpinEdit::stepBy(int steps)
{
    // The sum is computed in 64 bits because a value of 2147483600 with a step of 100 would
    // overflow int. It is cut to the int range before setValue clamps it to the limits.
    const qint64 stepped = qint64(m_value) + qint64(steps) * m_increment;
    setValue(int(std::clamp<qint64>(stepped, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
    selectAll();
}

QValidator::State TSpinEdit::validate(QString &, int &) const
{
    return QValidator::Acceptable;
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const
{
    if (isReadOnly())
        return StepNone;
    return StepUpEnabled | StepDownEnabled;
}

void TSpinEdit::focusOutEvent(QFocusEvent *event)
{
    QAbstractSpinBox::focusOutEvent(event);
    if (const std::optional<int> corrected = controls::spinCorrection(lineEdit()->text(), m_limits))
        setValue(*corrected);
}
