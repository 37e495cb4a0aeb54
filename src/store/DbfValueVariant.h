#pragma once

#include "store/dbf/DbfValue.h"

#include <QVariant>

// A codec value as the engine interface hands it out (integers as qlonglong, texts as QString,
// blobs as QByteArray, NULL as a null QVariant), and back.
QVariant VariantOf(const dbf::DbfValue& v);
dbf::DbfValue DbfValueOf(const QVariant& v);
