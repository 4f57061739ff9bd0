#pragma once

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

class RemoteDatabaseClient;
class LocalServer;

// Packaging-deposit data of one article, kept in the deposit cache.
struct ArtigoDepositoSdr {
    bool taxaSdr = false;
    int sdrUnidades = 1;
    QString ivaTakeawayCodigo;
};

// The one data-access object of the program. Methods are split into feature
// files in the area they serve (DatabaseManagerConfig.cpp, ...).
class DatabaseManager : public QObject {
    Q_OBJECT
public:
    explicit DatabaseManager(QObject *parent = nullptr);
    ~DatabaseManager() override;

    DatabaseManager(const DatabaseManager &) = delete;
    DatabaseManager &operator=(const DatabaseManager &) = delete;

    // ---- connection and SQL execution (db/DatabaseManager.cpp) ----
    bool ligarSqlite(const QString &caminho);
    void fecharLigacao();
    void fechar();
    void protegerFicheiroBd();
    QString ultimoErro() const;
    bool executarSql(QSqlQuery &q, const QString &sql);
    QSqlDatabase ligacao() const { return m_db; }
    QString caminhoBd() const { return m_caminhoBd; }
    bool modoTerminal() const { return m_terminal && m_cliente; }
    Q_INVOKABLE int proximoNumeroDoc(const QString &tipo, const QString &serie);

    // ---- settings (db/DatabaseManagerConfig.cpp) ----
    Q_INVOKABLE QString configStr(const QString &chave, const QString &def = QString());
    Q_INVOKABLE bool configBool(const QString &chave, bool def = false);
    Q_INVOKABLE bool configSet(const QString &chave, const QString &valor);

    // ---- language and build version (i18n/DatabaseManagerIdioma.cpp) ----
    Q_INVOKABLE QString tQml(const QString &chave, const QVariantMap &vars = QVariantMap());
    Q_INVOKABLE QString linguaAtualQml();
    Q_INVOKABLE QString versaoCompilacaoQml();
    QString idiomaOperador(int operadorId);

    // ---- stations (db/DatabaseManagerPostos.cpp) ----
    Q_INVOKABLE int postoAtual();

signals:
    void modoVendaAlterado();
    void alteracoesRemotas(const QString &evento);
    void ligacaoServidorPerdida();

protected:
    void definirUltimoErro(const QString &erro) { m_ultimoErro = erro; }

private:
    QSqlDatabase m_db;
    QString m_ultimoErro;
    QString m_caminhoBd;
    bool m_terminal = false;

    // packaging-deposit caches
    QHash<int, ArtigoDepositoSdr> m_sdrArtigos;
    qint64 m_sdrCarregadoEm = 0;
    int m_sdrArtigoId = 0;
    QString m_sdrArtigoDesignacao;
    double m_sdrPrecoUnit = 0.10;
    int m_sdrZonaMesaId = 0;
    bool m_sdrZonaCobra = false;
    bool m_sdrZonaTakeaway = false;
    qint64 m_sdrZonaEm = 0;

    bool m_monitorCentralOk = false;
    RemoteDatabaseClient *m_cliente = nullptr;
    LocalServer *m_servidor = nullptr;
};
