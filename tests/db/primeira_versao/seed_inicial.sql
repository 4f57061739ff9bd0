-- First rows of a new shop database, run once right after the schema script.
-- Settings and document types use INSERT OR IGNORE; every other insert only
-- fills an empty table. The manager PIN is filled in when the program is built.

-- Store identity and fiscal module
INSERT OR IGNORE INTO config (chave, valor) VALUES
    ('fiscal_modulo', 'PT'),
    ('loja_nome', 'Tarvelo — Loja 1'),
    ('loja_nome_fiscal', 'Tarvelo Lda'),
    ('loja_slogan', ''),
    ('loja_nif', '999999990'),
    ('loja_telefone', ''),
    ('loja_email', ''),
    ('loja_site', ''),
    ('loja_morada', ''),
    ('loja_localidade', ''),
    ('loja_cp', ''),
    ('loja_pais', 'Portugal'),
    ('caixa_contagem_fecho', '0');

-- Central synchronisation, not configured
INSERT OR IGNORE INTO config (chave, valor) VALUES
    ('sync_servidor_url', ''),
    ('sync_api_key', ''),
    ('sync_loja_id', ''),
    ('sync_intervalo_min', '5');

-- Document-type limits (only the simplified invoice, 1, is read)
INSERT OR IGNORE INTO tipos_docs (numero, limite_maxim) VALUES
    (1, 100.00),
    (2, 0.00),
    (3, 0.00),
    (4, 0.00),
    (5, 0.00),
    (6, 0.00),
    (10, 0.00);

-- Screen printer
INSERT INTO impressoras (id, nome, tipo, destino, ordem, ativo)
    SELECT 1, 'Ecrã', 'ecra', NULL, 0, 1
    WHERE NOT EXISTS (SELECT 1 FROM impressoras);

-- Production sections
INSERT INTO seccoes (id, nome, impressora_id, ordem, ativo)
    SELECT column1, column2, 1, column3, 1
    FROM (VALUES (1, 'Cozinha', 1), (2, 'Bar', 2), (3, 'Pastelaria', 3))
    WHERE NOT EXISTS (SELECT 1 FROM seccoes);

-- Zone and its tables
INSERT INTO zonas (id, nome)
    SELECT 1, 'Salão'
    WHERE NOT EXISTS (SELECT 1 FROM zonas);

INSERT INTO mesas (nome, lugares, zona_id, multi_conta)
    SELECT column1, 4, 1, 0
    FROM (VALUES ('Salão 1'), ('Salão 2'), ('Salão 3'), ('Salão 4'), ('Salão 5'), ('Salão 6'))
    WHERE NOT EXISTS (SELECT 1 FROM mesas);

-- Manager
INSERT INTO utilizadores (nome, pin_code, usa_pos, ativo, gestor_pos, super_user)
    SELECT 'Gerente', '@TARVELO_PIN_GESTOR_INICIAL@', 1, 1, 1, 1
    WHERE NOT EXISTS (SELECT 1 FROM utilizadores);
