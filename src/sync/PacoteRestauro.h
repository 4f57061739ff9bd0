#pragma once

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <functional>

// Where a history restore reads its package from: the arrays "docs",
// "consultas", "caixa_sessoes" and "caixa_movimentos", one element at a time.
class FonteRestauro {
public:
    virtual ~FonteRestauro() = default;
    // Elements of the array member (0 when absent or not an array).
    virtual qint64 total(const QString &membro) const = 0;
    // Hands each element (an object; anything else reads as an empty one) to
    // porElemento in order, stopping when it answers false. False when it
    // stopped, or with erro when the source could not be read.
    virtual bool percorrer(const QString &membro, const std::function<bool(const QJsonObject &)> &porElemento,
                           QString &erro) = 0;
};

// A package held whole in memory.
class FonteRestauroJson : public FonteRestauro {
public:
    explicit FonteRestauroJson(const QJsonObject &pacote) : m_pacote(pacote) {}
    qint64 total(const QString &membro) const override;
    bool percorrer(const QString &membro, const std::function<bool(const QJsonObject &)> &porElemento,
                   QString &erro) override;

private:
    QJsonObject m_pacote;
};

// A package in a file, never held whole: indexar() reads it once (the top
// level's "ok" and "erro", where each array starts and how many elements it
// has); percorrer() then parses one element at a time. Holds no open file
// between calls, so it may be indexed on a worker and read on the GUI thread.
class FonteRestauroFicheiro : public FonteRestauro {
public:
    explicit FonteRestauroFicheiro(const QString &caminho = QString()) : m_caminho(caminho) {}
    // False when the file cannot be read or its body is not a JSON object.
    bool indexar();
    QJsonValue ok() const { return m_ok; }
    QJsonValue erroResposta() const { return m_erro; }

    qint64 total(const QString &membro) const override { return m_total.value(membro); }
    bool percorrer(const QString &membro, const std::function<bool(const QJsonObject &)> &porElemento,
                   QString &erro) override;

private:
    QString m_caminho;
    QJsonValue m_ok;
    QJsonValue m_erro;
    QHash<QString, qint64> m_inicio; // file offset of each array's "["
    QHash<QString, qint64> m_total;
};

// The id of the first row of tabela with that uid; -1 when uid is empty (no
// query), when none has it or the query fails. tabela is the caller's constant.
qint64 db_idPorUid(const QSqlDatabase &db, const QString &tabela, const QString &uid);

// Inserts one row: the members of linha named by colunas, bound in order
// ("key_bin" decoded from Base64; absent or null as NULL), then idPai when
// colunaPai is not empty. The new id, or -1 with erro (the driver's text and
// " — tabela: " + tabela). tabela and colunas are the caller's constants.
qint64 db_inserirLinhaJson(const QSqlDatabase &db, const QString &tabela, const QStringList &colunas,
                           const QJsonObject &linha, const QString &colunaPai, qint64 idPai, QString &erro);

// The two statements above prepared once, for a restore's many rows.
class InsercaoJson {
public:
    InsercaoJson(const QSqlDatabase &db, const QString &tabela, const QStringList &colunas,
                 const QString &colunaPai = QString());
    ~InsercaoJson();
    // Besides colunas, every other column of the table (as the database
    // declares it) that a row carries is written too, except "id", the parent
    // column and those named in fora; a column a row leaves out keeps its
    // default. The back office returns what it was sent.
    void incluirOutrasColunas(const QStringList &fora = {});
    qint64 idPorUid(const QString &uid);
    qint64 inserir(const QJsonObject &linha, qint64 idPai, QString &erro);

private:
    QSqlQuery *insercaoCom(quint64 outras, QString &erro);

    QSqlDatabase m_db;
    QString m_tabela;
    QStringList m_colunas;
    QString m_colunaPai;
    QStringList m_outras; // at most 64
    QSqlQuery m_procura;
    QSqlQuery m_insercao;
    QHash<quint64, QSqlQuery *> m_insercoesOutras; // by the set of other columns a row carries
    bool m_procuraPronta = false;
    bool m_insercaoPronta = false;
    QString m_erroPreparar;
};
