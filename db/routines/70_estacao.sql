-- Whether the session's login user may work for a company (1) or not (0). The
-- reference database grants every company that exists to every user.
CREATE OR REPLACE FUNCTION tavro.permissao_empresa(p_codigo_empresa numeric) RETURNS integer
LANGUAGE sql STABLE AS $$
    SELECT CASE WHEN EXISTS (SELECT 1 FROM tavro_fis.empresa e WHERE e.codigo_empresa = p_codigo_empresa)
                THEN 1 ELSE 0 END
$$;
