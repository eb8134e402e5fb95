#pragma once

#include "core/HashTable.h"
#include "core/OleDate.h"
#include "core/Variant.h"

#include <QString>
#include <memory>

// One source record as the matcher, the import engine and the source read test see it. The
// gateway's data source fills LimsLocation, LimsTest ("NULL"), LimsCollectedDate and LimsResult;
// every other field stays Empty (LimsAINFO none, LIMSResultComment an empty text).
class CommonTypeLimsMatchRec : public VariantObject {
public:
    QString LimsLocation;
    QString LimsTest;
    OleDate LimsCollectedDate;
    Variant LimsUD1;
    Variant LimsUD2;
    Variant LimsUD3;
    Variant LimsUnits;
    Variant LimsResult;
    Variant LimsResultRAW;
    Variant LimsResultFLAG;
    Variant LimsResultSECONDARY;
    Variant LimsResultStatus;
    Variant LimsValidation;
    Variant LimsValidatedBY;
    Variant LimsSampleIdentifier;
    // Additional-information values by source field id, or none.
    std::shared_ptr<HashTable> LimsAINFO;
    QString LIMSResultComment;
    // The index of the export file the record came from in its source's listing; -1 for none.
    qint32 SourceFile = -1;
};
