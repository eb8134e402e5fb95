#pragma once

#include "core/Variant.h"

#include <QString>

// One gateway metadata packet as the device metadata table stores it. Fields the gateway's
// metadata does not carry stay Null.
class CustomMetaDataRec : public VariantObject {
public:
    QString a_CrossRefId;
    QString b_CrossRefName;
    Variant c_FrequencyId = Variant::null();
    Variant d_StatisticId = Variant::null();
    Variant e_ScalingFactor = Variant::null();
    Variant f_UnitName = Variant::null();
    Variant g_FilterLowRange = Variant::null();
    Variant h_FilterHighRange = Variant::null();
    Variant i_FilterDriverId = Variant::null();
    Variant j_FilterParameterName = Variant::null();
    Variant k_FilterValue = Variant::null();
    Variant l_DecimalSpaces = Variant::null();
    Variant z_Group = Variant::null();
    // The index of the export file the record came from in its source's listing; -1 for none.
    qint32 SourceFile = -1;
};
