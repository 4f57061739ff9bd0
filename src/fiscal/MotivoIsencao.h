#pragma once

#include <QMetaType>
#include <QString>

// A VAT exemption reason: Tax Authority code, mention printed on documents
// and the mention written to the SAF-T file.
struct MotivoIsencao {
    QString codigo;
    QString mencao;
    QString mencao_saft;
};

Q_DECLARE_TYPEINFO(MotivoIsencao, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(MotivoIsencao)
