#pragma once

#include <QMetaType>

#include <string>

// Error texts of the service travel in signals as they came.
Q_DECLARE_METATYPE(std::string)
