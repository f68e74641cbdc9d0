-- Host routines of schema tavro. A routine of an Oracle-style package
-- schema.package.routine is the function schema.package__routine; a package
-- variable is the session setting package.variable.

CREATE OR REPLACE FUNCTION tavro.set_nls_parameters() RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM set_config('DateStyle', 'ISO, DMY', false);
    PERFORM set_config('tavro.nls_numeric_characters', ',.', false);
    PERFORM tavro.purge_dead_sessions();
END $$;

CREATE OR REPLACE FUNCTION tavro.pkg_tavro__set_empresa(p_empresa numeric) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM set_config('tavro.empresa', coalesce(trunc(p_empresa)::bigint::text, ''), false);
END $$;

CREATE OR REPLACE FUNCTION tavro.pkg_tavro__get_empresa() RETURNS integer
LANGUAGE sql STABLE AS $$
    SELECT nullif(current_setting('tavro.empresa', true), '')::integer
$$;

-- Turns a database error text into a message for the operator.
CREATE OR REPLACE FUNCTION tavro.pkg_erro__mensagem_erro(p_erro text) RETURNS text
LANGUAGE plpgsql STABLE AS $$
DECLARE
    m text := coalesce(p_erro, '');
BEGIN
    m := regexp_replace(m, '^\s*(ERROR|ERRO):\s*', '');
    m := regexp_replace(m, '\s*\(\w+\)\s*$', '');
    m := regexp_replace(m, '\s*QPSQL: .*$', '');
    RETURN trim(m);
END $$;
