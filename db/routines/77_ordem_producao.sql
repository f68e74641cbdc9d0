-- Production control of an order, as the order searches read it (its state,
-- tavro_pcp.pkg_historico_horas_tabela_pcp__situacao_tabela_pcp, is a routine of the
-- label checks).

-- The situation of the order's open working period ("A" running, "S" set-up, "P"
-- paused...), the newest when several are open; null when none is open.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_historico_horas_tabela_pcp__situacao_historico(p_id_tabela_pcp numeric)
RETURNS varchar LANGUAGE sql STABLE AS $$
    SELECT h.situacao
      FROM tavro_pcp.historico_horas_tabela_pcp h
     WHERE h.id_tabela_pcp = p_id_tabela_pcp::bigint AND h.data_fim IS NULL
     ORDER BY h.data_inicio DESC, h.id_historico_horas_tabela_pcp DESC
     LIMIT 1
$$;

-- 1 when the order may be seen in the current shift (an order without shift always;
-- a shift may run past midnight), 0 otherwise. The line and the kind of view are
-- accepted for the callers' sake.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_linha_producao__visualizaopturno(p_id_tabela_pcp numeric,
                                                                          p_id_linha_producao numeric,
                                                                          p_tipo varchar)
RETURNS integer LANGUAGE sql STABLE AS $$
    SELECT CASE
             WHEN u.id_turno IS NULL THEN 1
             WHEN u.hora_inicio <= u.hora_fim
               THEN CASE WHEN localtime BETWEEN u.hora_inicio AND u.hora_fim THEN 1 ELSE 0 END
             ELSE CASE WHEN localtime >= u.hora_inicio OR localtime <= u.hora_fim THEN 1 ELSE 0 END
           END
      FROM tavro_pcp.tabela_pcp t
      LEFT JOIN tavro_pcp.turno u ON u.id_turno = t.id_turno
     WHERE t.id_tabela_pcp = p_id_tabela_pcp::bigint
$$;

-- Whether an order may take boxes under the company's production control: always when
-- the company does not use it, else only while started and running or in set-up.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_historico_horas_tabela_pcp__liberada_producao(p_id_tabela_pcp numeric,
                                                                                       p_codigo_empresa numeric)
RETURNS integer LANGUAGE sql STABLE AS $$
    SELECT CASE
             WHEN coalesce((SELECT p.utiliza_controle_producao FROM tavro_pcp.parametros p
                             WHERE p.codigo_empresa = p_codigo_empresa::integer), 0) = 0 THEN 1
             WHEN tavro_pcp.pkg_historico_horas_tabela_pcp__situacao_tabela_pcp(p_id_tabela_pcp) = 'Iniciada'
              AND tavro_pcp.pkg_historico_horas_tabela_pcp__situacao_historico(p_id_tabela_pcp) IN ('S', 'A') THEN 1
             ELSE 0
           END
$$;
