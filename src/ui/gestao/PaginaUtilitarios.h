#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class DatabaseManager;
class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QUrl;
class WebSyncClient;

// What the utilities page asks of the screen around it. An empty hook does
// nothing (terminar and abrirUrl have defaults: quit the event loop, ask the
// desktop).
struct AcoesUtilitarios {
    std::function<void()> abrirSeriesAt;             // the Tax Authority series dialog
    std::function<bool(bool obrigatorio)> novaSerie; // the new-series dialog; true when started
    std::function<void()> estadoMudou;               // operator state and sync page again
    std::function<void()> verificarRestauroHistorico;
    std::function<void()> executarSincronizacao;
    std::function<void()> terminar;                  // ends the program after a restore
    std::function<bool(const QUrl &)> abrirUrl;      // opens the log folder
};

// The utilities page of the configuration hub: ten cards (backup, restore,
// new series, demo mode, Tax Authority series, store reset, sync log,
// detailed logs and two coming soon). Restore, new series, demo mode and the
// reset are for super users: definirOperador disables them for anyone else
// and each action checks again when it runs.
class PaginaUtilitarios : public QWidget {
    Q_OBJECT
public:
    PaginaUtilitarios(DatabaseManager *db, AcoesUtilitarios acoes, QWidget *parent = nullptr);

    void definirWebSync(WebSyncClient *cliente) { m_webSync = cliente; }
    // Applies the operator's super-user state to the restricted controls.
    void definirOperador(int operadorId);
    void retraduzir();
    // The credentials line of the series card.
    void atualizarEstadoCredenciaisAt();

    // Actions of the cards.
    void fazerBackupLocal();
    void reporBackupLocal();
    void iniciarNovaSerieManual();
    void alternarModoDemo(bool ativar);
    void reporLoja();
    void dialogoLogSincronismo();
    void gravarLogsDetalhados(bool ligado);
    void abrirPastaLogs();

    QGridLayout *grelha() const { return m_grelha; }

private:
    QWidget *criarCartao(const char *chaveTitulo, const char *chaveDescricao, const QList<QWidget *> &widgets);
    QPushButton *botao(const char *chave, bool destaque = false);
    bool superUser();
    // False (and a warning) while a sync run or a history restore holds the data.
    bool livreParaSubstituir();

    DatabaseManager *m_db = nullptr;
    AcoesUtilitarios m_acoes;
    WebSyncClient *m_webSync = nullptr;
    int m_operadorId = 0;
    QGridLayout *m_grelha = nullptr;
    QList<QLabel *> m_rotulos;
    QList<QPushButton *> m_botoes;
    QPushButton *m_botaoReporBackup = nullptr;
    QPushButton *m_botaoNovaSerie = nullptr;
    QCheckBox *m_chkModoDemo = nullptr;
    QLabel *m_rotuloCredenciaisAt = nullptr;
    QPushButton *m_botaoReporLoja = nullptr;
    QCheckBox *m_chkLogsDetalhados = nullptr;
};
