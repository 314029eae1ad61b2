#pragma once

#include <QFont>
#include <QString>

namespace platform {

// A font asked for the way the drawing functions of the described platform ask: by cell
// height (ascent plus descent) and average character width in pixels, a weight from 100 to
// 900, and a face name, which the font configuration may substitute (a metric-compatible
// face for "Arial"). The result matches the asked cell height and average width as closely
// as the face allows.
QFont CreateGdiFont(int cellHeight, int averageWidth, int weight, const QString& face);

} // namespace platform
