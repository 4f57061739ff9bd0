#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

// Building blocks of the annual stock inventory: quantities per article and
// warehouse at a reference instant, the order of counts and lines, and the
// texts of the file.

// Article id -> warehouse id -> quantity. Ordered, so files repeat byte for byte.
using StockPorArmazem = QMap<int, QMap<int, double>>;

// One chosen closed stock count.
struct InventarioEscolhido {
    InventarioEscolhido() = default;
    // By field, in order; a field added later keeps its default.
    InventarioEscolhido(qint64 id, int armazem, const QString &data, const QString &ref)
        : id(id), armazem(armazem), data(data), ref(ref)
    {
    }

    qint64 id = 0;
    int armazem = 0;
    QString data; // COALESCE(data_fim, data_inicio) as stored, local time
    QString ref;  // "IV posto/numero"
};

// A closed count's reference, "IV posto/numero".
QString refInventario(const QVariant &posto, const QVariant &numero);

// Local "yyyy-MM-dd HH:mm:ss" (or "yyyy-MM-dd HH:mm") of the system zone as
// UTC "yyyy-MM-dd HH:mm:ss"; any other text comes back unchanged.
QString dataLocalParaUtc(const QString &texto);

// Net journal quantities per article and warehouse for criado_em in (de, ate];
// an empty bound is no bound. Rows without a warehouse count under principal.
StockPorArmazem somaMovimentos(const QSqlDatabase &db, int principal, const QString &de, const QString &ate,
                               bool excluirInventario);

// Stock per article and warehouse at instanteUtc: current stock (what
// artigos.stock holds beyond its warehouse rows under principal) minus the
// journal after the instant.
StockPorArmazem stockCatalogoNaData(const QSqlDatabase &db, int principal, const QString &instanteUtc);

// Appends texto unless the list holds it already.
void juntarAviso(QStringList &avisos, const QString &texto);

// Counts oldest first (date text), equal dates by id.
void ordenarInventariosEscolhidos(QList<InventarioEscolhido> &lista);
// Lines by "categoria" (code units), then "descricao" (locale collation); stable.
void ordenarLinhasInventario(QVariantList &linhas);

// Quantity rounded to 3 decimals, trailing zeros dropped, "0" for zero.
QString textoQuantidade(double quantidade, QChar separador);
// Description without control characters, simplified, "Desconhecido" when
// empty, at most 200 characters.
QString textoDescricao(const QString &texto);
// "UN" for empty, "un" or "uni"; else upper case, at most 20 characters.
QString unidadeInventario(const QString &texto);

// Writes the bytes whole to caminho (FicheiroUtilizador: a temporary file in
// its folder renamed into place, owner-only, never through a link). False
// with erro on failure, and then nothing changed at caminho.
[[nodiscard]] bool gravarFicheiroUtilizador(const QString &caminho, const QByteArray &dados, QString &erro);
