-- Routines the checks of a box label call: the production-control state of an order,
-- the piece balance of an order item, and whether a label takes a generic order's item beyond its target.

-- Production-control state of an order: "Iniciada" while a working period in
-- situation A has no end; "Suspensa" while only a period in S is open; "Encerrada"
-- once the order was closed; "Não Iniciada" otherwise (also for an unknown order).
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_historico_horas_tabela_pcp__situacao_tabela_pcp(p_id_tabela_pcp numeric)
RETURNS varchar LANGUAGE sql STABLE AS $$
    SELECT CASE
             WHEN t.id_tabela_pcp IS NULL THEN 'Não Iniciada'
             WHEN t.data_encerramento IS NOT NULL THEN 'Encerrada'
             WHEN EXISTS (SELECT 1 FROM tavro_pcp.historico_horas_tabela_pcp h
                           WHERE h.id_tabela_pcp = t.id_tabela_pcp AND h.situacao = 'A' AND h.data_fim IS NULL)
               THEN 'Iniciada'
             WHEN EXISTS (SELECT 1 FROM tavro_pcp.historico_horas_tabela_pcp h
                           WHERE h.id_tabela_pcp = t.id_tabela_pcp AND h.situacao = 'S' AND h.data_fim IS NULL)
               THEN 'Suspensa'
             ELSE 'Não Iniciada'
           END::varchar
      FROM (SELECT p_id_tabela_pcp::bigint AS id) x
      LEFT JOIN tavro_pcp.tabela_pcp t ON t.id_tabela_pcp = x.id
$$;

-- Piece balance of an order item for a product (always one row):
--   entering  = deboning weighings of the item's order on lines of process "D", plus
--               the carcasses classified for the item on lines of process "M" for the
--               item's sales-order destination (without a sales order: the domestic
--               destinations of type "D"), counting results "EX" and "NR" for
--               destinations of traceability model "N" (or none) and "EX" for "S"/"B";
--   produced  = the product's production boxes of the order / the item's factor,
--               rounded up;
--   group     = production boxes of the other products of the product's group in the
--               order, each / the factor of its own order item, rounded to 2 decimals;
--               plus the composition pieces: the largest per-product sum among the
--               other products of the product's composition families, plus the boxes of
--               the products of the composition families of the product's group, / the
--               item's factor, rounded up;
--   remaining = entering − produced − group, rounded to 2 decimals.
-- A traceability factor of 0 or null counts as 1 (the pieces as they are).
CREATE OR REPLACE FUNCTION tavro_pcp.rastreabilidade_pecas(p_codigo_produto varchar, p_id_item_tabela_pcp numeric)
RETURNS TABLE (quantidade_pc_entrada_conv numeric, quantidade_pc_saida_produto numeric,
               quantidade_pc_saida_grupo numeric, quantidade_pc_restante numeric)
LANGUAGE plpgsql STABLE AS $$
DECLARE
    v_ordem     bigint;
    v_produto   bigint;
    v_grupo     integer;
    v_fator     numeric;
    v_ov        bigint;
    v_entrada   numeric := 0;
    v_carcacas  numeric := 0;
    v_proprio   numeric := 0;
    v_grupo_pc  numeric := 0;
    v_comp_max  numeric := 0;
    v_comp_grp  numeric := 0;
    v_comp      numeric := 0;
BEGIN
    SELECT i.id_tabela_pcp, p.sequencial_produto, p.id_grupo,
           coalesce(nullif(i.fator_rastreabilidade_desossa, 0), 1), i.id_ordem_venda
      INTO v_ordem, v_produto, v_grupo, v_fator, v_ov
      FROM tavro_pcp.item_tabela_pcp i
      JOIN tavro_ven.produto p ON p.codigo_produto = p_codigo_produto
     WHERE i.id_item_tabela_pcp = p_id_item_tabela_pcp::bigint;
    IF FOUND THEN
        SELECT count(*) INTO v_entrada
          FROM tavro_pcp.desossa_pesagem d
          JOIN tavro_pcp.linha_producao lp ON lp.id_linha_producao = d.id_linha_producao
         WHERE d.id_tabela_pcp = v_ordem AND lp.tipo_processo = 'D';

        SELECT count(DISTINCT c.id_carcaca_pesagem) INTO v_carcacas
          FROM tavro_pec.classificacao_carcaca c
          JOIN tavro_pcp.linha_producao lp ON lp.id_linha_producao = c.id_linha_producao
          JOIN tavro_pec.destino_abate da ON da.id_destino_abate = c.id_destino_abate
         WHERE c.id_item_tabela_pcp = p_id_item_tabela_pcp::bigint
           AND lp.tipo_processo = 'M'
           AND CASE WHEN v_ov IS NOT NULL
                    THEN da.id_destino_abate = (SELECT ov.id_destino_abate FROM tavro_ven.ordem_venda ov
                                                 WHERE ov.id_ordem_venda = v_ov)
                    ELSE coalesce(da.mercado_interno, 0) = 1 AND da.tipo_destino = 'D' END
           AND CASE WHEN da.modelo_rastreabilidade IN ('S', 'B') THEN c.resultado = 'EX'
                    ELSE c.resultado IN ('EX', 'NR') END;

        SELECT round(coalesce(sum(l.quantidade), 0) / v_fator + 0.49999) INTO v_proprio
          FROM tavro_pcp.lote_entrada l
         WHERE l.id_tabela_pcp = v_ordem AND l.sequencial_produto = v_produto AND l.producao = 1;

        IF v_grupo IS NOT NULL THEN
            SELECT round(coalesce(sum(l.quantidade / coalesce(nullif(oi.fator_rastreabilidade_desossa, 0), 1)), 0), 2)
              INTO v_grupo_pc
              FROM tavro_ven.produto op
              JOIN tavro_pcp.lote_entrada l
                ON l.id_tabela_pcp = v_ordem AND l.sequencial_produto = op.sequencial_produto AND l.producao = 1
              LEFT JOIN tavro_pcp.item_tabela_pcp oi ON oi.id_item_tabela_pcp = l.id_item_tabela_pcp
             WHERE op.id_grupo = v_grupo AND op.sequencial_produto <> v_produto;

            SELECT coalesce(sum(l.quantidade), 0) INTO v_comp_grp
              FROM (SELECT DISTINCT fp.sequencial_produto
                      FROM tavro_pcp.familia_composicao fc
                      JOIN tavro_pcp.familia_composicao_produto fp ON fp.id_familia_composicao = fc.id_familia_composicao
                     WHERE fc.id_grupo = v_grupo) c
              JOIN tavro_pcp.lote_entrada l
                ON l.id_tabela_pcp = v_ordem AND l.sequencial_produto = c.sequencial_produto AND l.producao = 1;
        END IF;

        SELECT coalesce(max(s.pecas), 0) INTO v_comp_max
          FROM (SELECT sum(l.quantidade) AS pecas
                  FROM (SELECT DISTINCT o.sequencial_produto
                          FROM tavro_pcp.familia_composicao_produto m
                          JOIN tavro_pcp.familia_composicao_produto o ON o.id_familia_composicao = m.id_familia_composicao
                         WHERE m.sequencial_produto = v_produto AND o.sequencial_produto <> v_produto) c
                  JOIN tavro_pcp.lote_entrada l
                    ON l.id_tabela_pcp = v_ordem AND l.sequencial_produto = c.sequencial_produto AND l.producao = 1
                 GROUP BY c.sequencial_produto) s;

        IF v_comp_max + v_comp_grp > 0 THEN
            v_comp := round((v_comp_max + v_comp_grp) / v_fator + 0.49999);
        END IF;
    END IF;
    quantidade_pc_entrada_conv := v_entrada + v_carcacas;
    quantidade_pc_saida_produto := v_proprio;
    quantidade_pc_saida_grupo := v_grupo_pc + v_comp;
    quantidade_pc_restante := round(v_entrada + v_carcacas - v_proprio - v_grupo_pc - v_comp, 2);
    RETURN NEXT;
END $$;

-- Whether a label takes a generic order's item beyond its target: the item in situation
-- A whose target (quantity to produce plus its tolerance) is below what its boxes hold
-- plus `p_acrescimo` (boxes when `p_por_unidade` = 1, else kilograms). Returns 1 when it
-- would. Closes nothing: an item is closed with the box that reaches its target. An item
-- without a quantity to produce has no target.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_item_tabela_pcp__ultrapassa_alvo(
    p_id_item_tabela_pcp numeric, p_codigo_produto varchar, p_por_unidade integer, p_acrescimo numeric)
RETURNS integer LANGUAGE plpgsql STABLE AS $$
DECLARE
    v_situacao varchar;
    v_alvo     numeric;
    v_feito    numeric;
BEGIN
    SELECT i.situacao, i.quantidade_produzir + i.quantidade_produzir * coalesce(i.tolerancia, 0) / 100
      INTO v_situacao, v_alvo
      FROM tavro_pcp.item_tabela_pcp i
      JOIN tavro_ven.produto p ON p.sequencial_produto = i.sequencial_produto
     WHERE i.id_item_tabela_pcp = p_id_item_tabela_pcp::bigint AND p.codigo_produto = p_codigo_produto;
    IF NOT FOUND OR v_situacao IS DISTINCT FROM 'A' OR v_alvo IS NULL THEN
        RETURN 0;
    END IF;
    SELECT CASE WHEN p_por_unidade = 1 THEN count(*) ELSE coalesce(sum(l.peso), 0) END INTO v_feito
      FROM tavro_pcp.lote_entrada l
     WHERE l.id_item_tabela_pcp = p_id_item_tabela_pcp::bigint;
    IF v_alvo < v_feito + coalesce(p_acrescimo, 0) THEN
        RETURN 1;
    END IF;
    RETURN 0;
END $$;
