// Precompiled into every library and test of the project: the standard, Qt and QCoro headers that
// nearly every source includes, parsed once per target instead of once per file. Each Qt group is
// taken only where the target can see it (a library that does not link Qt Widgets gets no widget
// headers), so one header serves every target. Only headers from outside the project belong here:
// a project header would rebuild every file of a target whenever it changes.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#if __has_include(<QCoroTask>)
#include <QCoroTask>
#endif

#if __has_include(<QNetworkReply>)
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#endif

#if __has_include(<QImage>)
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#endif

#if __has_include(<QWidget>)
#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#endif
