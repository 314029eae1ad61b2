#pragma once

#include <QObject>
#include <QString>

// Widgets and actions carry their identifier as their object name, so code and tests find
// them by number.
namespace res {

inline QString ControlName(int id)
{
    return QStringLiteral("id:%1").arg(id);
}

inline void SetControlId(QObject* object, int id)
{
    object->setObjectName(ControlName(id));
}

inline int ControlIdOf(const QObject* object)
{
    const QString name = object->objectName();
    return name.startsWith(QLatin1String("id:")) ? name.mid(3).toInt() : 0;
}

template <typename T> T* FindControl(const QObject* parent, int id)
{
    return parent->findChild<T*>(ControlName(id));
}

} // namespace res
