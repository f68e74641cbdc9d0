-- Roles and schemas of the reference host database.
-- tavro_role: the application role, enabled by SET ROLE after login; it holds
-- every right the module needs. Login users are NOINHERIT members, so a plain
-- login without the role can read and change nothing.
SELECT NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'tavro_role') AS criar_papel \gset
\if :criar_papel
CREATE ROLE tavro_role NOLOGIN;
\endif

SELECT NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = :'app_user') AS criar_usuario \gset
\if :criar_usuario
CREATE ROLE :"app_user" LOGIN NOINHERIT;
\endif
ALTER ROLE :"app_user" PASSWORD :'app_password';
GRANT tavro_role TO :"app_user";

CREATE SCHEMA IF NOT EXISTS tavro;
CREATE SCHEMA IF NOT EXISTS tavro_pcp;
CREATE SCHEMA IF NOT EXISTS tavro_ven;
CREATE SCHEMA IF NOT EXISTS tavro_mat;
CREATE SCHEMA IF NOT EXISTS tavro_pec;
CREATE SCHEMA IF NOT EXISTS tavro_fis;
CREATE SCHEMA IF NOT EXISTS tavro_rh;
CREATE SCHEMA IF NOT EXISTS tavro_fin;
-- Storage behind the session-private tables; no application rights on it.
CREATE SCHEMA IF NOT EXISTS tavro_sessao;
REVOKE ALL ON SCHEMA tavro_sessao FROM PUBLIC;
REVOKE CREATE ON SCHEMA public FROM PUBLIC;
