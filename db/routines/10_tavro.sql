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

-- Turns the text of a database error into a message for the operator. The module
-- passes the server's message followed by " [SQLSTATE xxxxx]" when it has the code.
CREATE OR REPLACE FUNCTION tavro.pkg_erro__mensagem_erro(p_erro text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    texto     text := coalesce(p_erro, '');
    estado    text := substring(texto FROM '\[SQLSTATE ([0-9A-Z]{5})\]');
    mensagem  text;
    restricao text;
BEGIN
    mensagem := regexp_replace(texto, '\s*\[SQLSTATE [0-9A-Z]{5}\]\s*$', '');
    mensagem := regexp_replace(mensagem, '^\s*(ERROR|ERRO|FATAL):\s*', '');
    mensagem := regexp_replace(mensagem, E'\\n(DETAIL|DETALHE|HINT|CONTEXT|LINE|QUERY):[^\\n]*', '', 'g');
    mensagem := regexp_replace(mensagem, '\s*\(\w{5}\)\s*$', '');
    restricao := substring(texto FROM 'constraint "([^"]+)"');
    IF estado = '23505' OR texto LIKE '%duplicate key value%' THEN
        RETURN 'Registro já cadastrado: a informação não pode se repetir'
               || coalesce(' (' || restricao || ').', '.');
    ELSIF estado = '23503' OR texto LIKE '%violates foreign key constraint%' THEN
        IF texto LIKE '%update or delete on table%' THEN
            RETURN 'O registro não pode ser excluído ou alterado: há outros registros que dependem dele'
                   || coalesce(' (' || restricao || ').', '.');
        END IF;
        RETURN 'A informação referenciada não está cadastrada' || coalesce(' (' || restricao || ').', '.');
    ELSIF estado = '23502' OR texto LIKE '%violates not-null constraint%' THEN
        RETURN 'Campo obrigatório não informado'
               || coalesce(' (' || substring(texto FROM 'column "([^"]+)"') || ').', '.');
    ELSIF estado = '23514' OR texto LIKE '%violates check constraint%' THEN
        RETURN 'Valor não permitido' || coalesce(' (' || restricao || ').', '.');
    ELSIF estado IN ('40P01', '40001') THEN
        RETURN 'O registro está sendo alterado por outra estação. Tente novamente.';
    ELSIF estado = '55P03' THEN
        RETURN 'O registro está bloqueado por outra estação. Tente novamente.';
    ELSIF estado = '57014' THEN
        RETURN 'A operação foi cancelada por exceder o tempo permitido.';
    ELSIF estado LIKE '08%' OR estado IN ('57P01', '57P02', '57P03')
          OR texto ~* '(server closed the connection|terminating connection|no connection to the server|connection to server|could not connect|Sem conexão)' THEN
        RETURN 'A conexão com o banco de dados foi perdida. Feche a tela e tente novamente.';
    ELSIF estado = '42501' THEN
        RETURN 'Usuário sem permissão para esta operação.';
    ELSIF estado = 'P0001' THEN
        RETURN mensagem; -- raised by a routine: its own text is the message
    END IF;
    RETURN mensagem;
END $$;
