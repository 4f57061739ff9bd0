#pragma once

#include "pagamento/Parcela.h"

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// One registered sale, table consultation or second copy, as returned to the
// screens, printed and carried by the station network. The field names are
// the keys of the map and JSON forms.
struct ResultadoVenda {
    bool ok = false;
    QString erro;
    qint64 doc_id = 0;
    QString doc_type;
    QString doc_serie;
    int numero = 0;
    QString atcud;
    QString key_chrs;
    int nr_cert = 0;
    double total = 0.0;
    double troco = 0.0;
    // A second copy of a document whose change was not stored: it prints no
    // change line rather than an amount the original did not print.
    bool sem_troco = false;
    // Refused because the open account it names was paid or changed at
    // another station: nothing was written, and the screens go back to the
    // tables. Written to the map and JSON forms only when set.
    bool conta_alterada = false;
    QString emit_nif;
    QString adq_nif;
    QString adq_nome;
    QString adq_morada;
    QString adq_cp;
    QString adq_localidade;
    QStringList refs_cm;
    bool segunda_via = false;
    int n_via = 0;
    QString d_doc;  // yyyy-MM-dd; empty on a fresh sale or consultation
    QString h_doc;  // HH:mm:ss
    QString d_venc; // yyyy-MM-dd; FT only
    QList<Parcela> pagamentos;
    QString ref_origem;
    QString motivo_nc;
    QString gt_global;

    // All 27 fields, and "sem_troco" and "conta_alterada" when set; payments as maps with
    // "metodo", "valor" and "recebido".
    QVariantMap paraMapa() const;
    // Missing keys keep their defaults; a payment without "recebido" reads it as "valor".
    static ResultadoVenda deMapa(const QVariantMap &m);
    QJsonObject paraJson() const;
    static ResultadoVenda deJson(const QJsonObject &o);
};

Q_DECLARE_METATYPE(ResultadoVenda)
