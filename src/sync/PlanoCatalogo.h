#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

// The catalogue apply split in three: the stored rows read on the GUI thread
// in short slices (LeituraCatalogo), compared with the package on a worker
// (PlanoCatalogo), and only the differing rows written in one transaction (on
// the GUI thread when they are few, else off it). The plan holds while
// nothing was written on the connection since the first slice
// (MarcaEscritaBd); otherwise the apply compares again inside its transaction.

// A stored row of a table matched by uid, as the apply compares it.
struct LinhaCatalogoLocal {
    qint64 id = 0;
    QString uid;
    bool pendente = false;
    bool apagado = false; // barcodes: deleted here, the deletion not yet uploaded
    QVariantList valores; // the block's columns as stored
};

// The stored rows of one table: by id, and the ids by uid.
struct LinhasCatalogoLocais {
    QHash<qint64, LinhaCatalogoLocal> porId;
    QHash<QString, qint64> porUid;

    void guardar(const LinhaCatalogoLocal &l)
    {
        if (!l.uid.isEmpty())
            porUid.insert(l.uid, l.id);
        porId.insert(l.id, l);
    }
};

// A stored customer, by tax number.
struct ClienteCatalogoLocal {
    qint64 id = 0;
    bool pendente = false;
    bool sincronizado = false;
    QVariantList valores;
};

// What tells whether the connection wrote anything, or another connection
// committed, between two readings: both only ever grow.
struct MarcaEscritaBd {
    qint64 versao = -1;     // PRAGMA data_version: commits of other connections
    qint64 alteracoes = -1; // total_changes(): rows written by this connection

    bool valida() const { return versao >= 0 && alteracoes >= 0; }
    bool operator==(const MarcaEscritaBd &o) const { return versao == o.versao && alteracoes == o.alteracoes; }
    bool operator!=(const MarcaEscritaBd &o) const { return !(*this == o); }
};

// The stored rows the package's tables need, read slice by slice.
struct LeituraCatalogo {
    bool iniciada = false;
    MarcaEscritaBd marca;   // taken before the first slice
    QStringList porLer;     // tables still to read, in order
    qint64 ultimoId = 0;    // where the current table's next slice starts
    bool falhou = false;    // a read failed: no plan
    // In id order, as read (the look-up tables are built on the worker).
    QHash<QString, QList<LinhaCatalogoLocal>> tabelas;
    QList<QPair<QString, ClienteCatalogoLocal>> clientes; // by tax number
};

// One table matched by uid: the rows to write (those that differ from the
// stored ones), the warnings of skipped rows, and the stored ids outside the
// kept list, the only rows its clean-up may touch.
struct PlanoTabelaCatalogo {
    QList<QVariantList> escritas; // in the block's column order, the id resolved
    QStringList avisos;
    QList<qint64> mantidos;
    QList<qint64> retirar;
};

// A customer to write: id 0 inserts it under its tax number.
struct ClienteCatalogo {
    qint64 id = 0;
    QString nif;
    QVariantList valores;
    int linha = 0;
};

// Per table matched by uid that other rows refer to: the back office's id of
// a row in the package -> the local id it lands on (its uid's row), or 0 when
// it is skipped; ids that stay as they are left out.
using DestinosCatalogo = QHash<QString, QHash<qint64, qint64>>;

struct PlanoCatalogo {
    bool valido = false;
    MarcaEscritaBd marca;
    QHash<QString, PlanoTabelaCatalogo> tabelas;
    DestinosCatalogo destinos;
    bool temClientes = false;
    QList<ClienteCatalogo> clientes;
};

// Tests: runs on the apply's thread inside its transaction, every block
// written, just before the commit; none unless set.
void definirAntesDeConfirmarCatalogoParaTestes(std::function<void()> f);
