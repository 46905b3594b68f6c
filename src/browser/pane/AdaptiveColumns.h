// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QtQml/qqml.h>

namespace quorvel::filepane {

// Adaptive grid columns: as many columns at least `minimum` wide as fit in
// `availableWidth` with `spacing` between them, sharing the width up to `maximum` each.
class AdaptiveColumns : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY changed)
    Q_PROPERTY(double minimum READ minimum WRITE setMinimum NOTIFY changed)
    Q_PROPERTY(double maximum READ maximum WRITE setMaximum NOTIFY changed)
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(double columnWidth READ columnWidth NOTIFY changed)
    // Width of the columns with the spacing between them; less than availableWidth when every
    // column has reached its maximum.
    Q_PROPERTY(double usedWidth READ usedWidth NOTIFY changed)

public:
    using QObject::QObject;

    double availableWidth() const { return m_available; }
    void setAvailableWidth(double width);
    double minimum() const { return m_minimum; }
    void setMinimum(double minimum);
    double maximum() const { return m_maximum; }
    void setMaximum(double maximum);
    double spacing() const { return m_spacing; }
    void setSpacing(double spacing);

    int count() const;
    double columnWidth() const;
    double usedWidth() const;

signals:
    void changed();

private:
    void set(double &field, double value);

    double m_available = 0;
    double m_minimum = 100;
    double m_maximum = 250;
    double m_spacing = 20;
};

} // namespace quorvel::filepane
