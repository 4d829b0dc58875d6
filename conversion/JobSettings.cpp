#include "JobSettings.h"

QString heightMethodName(HeightMethod method)
{
    switch (method) {
    case HeightMethod::Table:
        return QStringLiteral("table");
    case HeightMethod::Linear:
        return QStringLiteral("linear");
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<HeightMethod> heightMethodNamed(QStringView name)
{
    for (const HeightMethod method : kHeightMethods) {
        if (name == heightMethodName(method))
            return method;
    }
    return std::nullopt;
}
