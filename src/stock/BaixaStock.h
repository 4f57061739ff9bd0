#pragma once

#include "stock/FichaComponente.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

class DatabaseManager;
struct ItemComanda;

// The SQL expression for the id of the recipe version in force today of the
// article aliased "a": the latest start not after today, then the highest id.
QString sqlVersaoEmVigor(const QSqlDatabase &db);

// The stock decrement of a document's lines as sets: the articles of all
// lines (with their stock) and the recipes in force are read with one
// statement each, the movements are worked out here in line order, and the
// warehouse rows and the movement rows are written with one statement each
// under a savepoint (the article totals with one update per movement: an
// update from a list of rows would make SQLite build a temporary table).
// Statements are kept prepared on the connection. The rows written are those
// of one movement at a time: each movement starts from the total the ones
// before it left.
class BaixaStock {
public:
    // An article as the decrement reads it, with its stock before the call.
    struct Artigo {
        int id = 0;
        bool baixa = false;
        double custoMedio = 0.0;
        bool temVersao = false;
        qint64 versaoId = 0;
        double rendimento = 0.0;
        QVariant codigo;
        QVariant designacao;
        double stock = 0.0;
    };
    // One ingredient of a recipe version, with what its movement needs.
    struct Componente {
        FichaComponente ficha;
        double custo = 0.0;
        QVariant codigo;
        QVariant designacao;
        double stock = 0.0;
    };
    // One movement, worked out before any is written.
    struct Movimento {
        int artigoId = 0;
        double qtd = 0.0; // signed, to 3 decimals
        QString nota;
        QVariant codigo;
        QVariant designacao;
        double antes = 0.0; // the article's total before it
        bool ingrediente = false;
        QString designacaoLinha;
        double qtdLinha = 0.0;
    };

    explicit BaixaStock(DatabaseManager &db);

    // Reads the articles the lines name by id (lines of a positive quantity).
    void lerArtigos(const QList<ItemComanda> &itens);
    // The article of a line (by id, else by its trimmed code); nullptr when
    // there is none or the read failed (falhou, erro()).
    const Artigo *artigo(const ItemComanda &it, bool &falhou);
    // The components of an article's recipe in force; false when they could
    // not be read (erro()).
    bool ficha(const Artigo &a, QList<Componente> &componentes);
    QString erro() const { return m_erro; }

    void planear(int artigoId, double qtd, const QString &nota, const QVariant &codigo, const QVariant &designacao,
                 double stockLido, bool ingrediente, const ItemComanda &linha);
    const QList<Movimento> &movimentos() const { return m_movimentos; }

    // Writes every planned movement; false, with nothing of them left, when
    // any write fails.
    bool escrever(int armazemId, const QString &tipo, qint64 docId, const QString &docType, const QString &docSerie,
                  int numero, int numOperador);

private:
    bool lerFichas(const QList<qint64> &versoes);
    bool executar(const QString &sql, const QVariantList &valores, int *linhas = nullptr);

    DatabaseManager &m_db;
    QHash<int, Artigo> m_porId;
    bool m_lidos = true;
    QHash<QString, Artigo> m_porCodigo; // id 0: no such code
    QHash<qint64, QList<Componente>> m_fichas;
    bool m_fichasLidas = true;
    QString m_erro;
    QList<Movimento> m_movimentos;
    QHash<int, double> m_stock; // each article's total as the planned movements leave it
};
