-- Configuration and session-private tables.

-- Session identity: the backend's pid and start time, so that a session never
-- sees rows of another one, nor of a dead session whose pid was reused. The start
-- is taken in microseconds since the epoch: the key must not change when the
-- session changes its time zone.
-- (The backend's own row only: the whole activity view costs a millisecond on every
-- statement that reads a session list.)
CREATE OR REPLACE FUNCTION tavro.session_key() RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog AS $$
    SELECT pg_backend_pid()::text || '.' || (extract(epoch FROM a.backend_start) * 1000000)::bigint::text
      FROM pg_stat_get_activity(pg_backend_pid()) a
$$;

-- tavro.tavro_session: parameters a host hands to the module (may carry a password).
CREATE TABLE tavro_sessao.tavro_session (
    sessao  text NOT NULL DEFAULT tavro.session_key(),
    name    varchar(200),
    c_value varchar(4000),
    n_value numeric,
    d_value timestamp(0)
);
CREATE INDEX tavro_session_sessao ON tavro_sessao.tavro_session (sessao, name);
CREATE VIEW tavro.tavro_session AS
    SELECT name, c_value, n_value, d_value FROM tavro_sessao.tavro_session
     WHERE sessao = tavro.session_key();

-- tavro.clausula_in: lists of values (CHAVE, NUMERO / DATA / CARACTER) for statements.
-- A session's lists die with it: unlogged, so that filling one (every order search of a
-- weighing station) writes no WAL and its commit waits for no disk flush.
CREATE UNLOGGED TABLE tavro_sessao.clausula_in (
    sessao   text NOT NULL DEFAULT tavro.session_key(),
    chave    integer NOT NULL,
    numero   numeric,
    data     timestamp(0),
    caracter varchar(4000)
);
CREATE INDEX clausula_in_sessao ON tavro_sessao.clausula_in (sessao, chave, numero);
CREATE VIEW tavro.clausula_in AS
    SELECT chave, numero, data, caracter FROM tavro_sessao.clausula_in
     WHERE sessao = tavro.session_key();

-- Rows of sessions that no longer exist (pids are visible to everybody; a reused
-- pid keeps its old rows invisible until that pid ends too).
CREATE OR REPLACE FUNCTION tavro.purge_dead_sessions() RETURNS void
LANGUAGE sql VOLATILE SECURITY DEFINER SET search_path = pg_catalog AS $$
    DELETE FROM tavro_sessao.tavro_session s
     WHERE split_part(s.sessao, '.', 1)::int NOT IN (SELECT pid FROM pg_stat_activity WHERE pid IS NOT NULL);
    DELETE FROM tavro_sessao.clausula_in s
     WHERE split_part(s.sessao, '.', 1)::int NOT IN (SELECT pid FROM pg_stat_activity WHERE pid IS NOT NULL);
$$;

CREATE TABLE tavro.config_tavro (
    id_config               integer PRIMARY KEY DEFAULT 1,
    ctb_online              varchar(1) DEFAULT 'N',
    nome_sistema            varchar(60) DEFAULT 'Tavro'
);
