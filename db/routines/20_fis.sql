-- tavro_fis.pkg_inconsistencia_contabil: the posting errors become the list the
-- operator sees, and are cleared once seen.
CREATE OR REPLACE FUNCTION tavro_fis.pkg_inconsistencia_contabil__grava_inconsistencia() RETURNS void
LANGUAGE sql AS $$
    DELETE FROM tavro_fis.inconsistencia_contabilizacao;
    INSERT INTO tavro_fis.inconsistencia_contabilizacao (codigo_empresa, data, chave, especie, documento, descricao_erro)
    SELECT codigo_empresa, data, chave, especie, documento, descricao_erro FROM tavro_fis.erro_contabilizacao;
$$;

CREATE OR REPLACE FUNCTION tavro_fis.pkg_inconsistencia_contabil__zera_inconsistencia() RETURNS void
LANGUAGE sql AS $$
    DELETE FROM tavro_fis.erro_contabilizacao;
$$;
