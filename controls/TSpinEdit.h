// The spin field: an edit box with up and down buttons whose value is its text
// read with the integer parse, or its minimum when the parse rejects the text.
// Any text can be typed, letters included; only losing the focus brings a numeric
// text back into the limits, and the buttons step from the value and clamp.
//
// Built on QAbstractSpinBox for the buttons, keys and wheel, but with no value of
// Qt's own: the text is the state, and value() is cached on every text change
// because the conversion reads it twice per cell.
#pragma once

#include "SpinValue.h"

#include <QAbstractSpinBox>

class TSpinEdit : public QAbstractSpinBox {
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue)

public:
    explicit TSpinEdit(QWidget *parent = nullptr);

    // The edit box itself: its text is the field's state.
    using QAbstractSpinBox::lineEdit;

    int value() const { return m_value; }
    // Shows the value moved into the limits, as the buttons do.
    void setValue(int value);

    int minimum() const { return m_limits.minimum; }
    int maximum() const { return m_limits.maximum; }
    void setRange(int minimum, int maximum);
    int singleStep() const { return m_increment; }
    void setSingleStep(int increment) { m_increment = increment; }

    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &position) const override;

signals:
    void valueChanged(int value);

protected:
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void takeText(const QString &text);

    controls::SpinLimits m_limits {1, 100};
    int m_increment = 1;
    int m_value = 1;
};
