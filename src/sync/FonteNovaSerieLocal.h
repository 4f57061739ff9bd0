#pragma once

#include "sync/FonteNovaSerie.h"

class DatabaseManager;

// The new series chosen from this station's data only.
class FonteNovaSerieLocal : public FonteNovaSerie {
public:
    explicit FonteNovaSerieLocal(DatabaseManager *db) : m_db(db) {}
    QVariantMap novaSeriePropostaQml() override;
    QVariantMap iniciarNovaSerieQml(const QString &letra) override;

private:
    DatabaseManager *m_db;
};
