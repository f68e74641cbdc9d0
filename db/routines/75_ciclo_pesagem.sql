-- Gross weight of a product's boxes: the net weight given plus, per box, the box (the
-- order's own box tare when given, else the product's packaging) and the collective
-- packaging, and per piece the individual packaging.
CREATE OR REPLACE FUNCTION tavro_ven.peso_bruto_produto(
    p_sequencial_produto numeric, p_peso_liquido numeric, p_quantidade_pecas numeric, p_quantidade_caixas numeric,
    p_tara_ordem numeric)
RETURNS numeric LANGUAGE sql STABLE AS $$
    SELECT coalesce(p_peso_liquido, 0)
           + coalesce(p_quantidade_caixas, 1)
             * (CASE WHEN coalesce(p_tara_ordem, 0) > 0 THEN p_tara_ordem ELSE coalesce(e.peso, 0) END
                + coalesce(p.embalagem_coletiva, 0))
           + coalesce(p_quantidade_pecas, 0) * coalesce(p.embalagem_individual, 0)
      FROM tavro_ven.produto p
      LEFT JOIN tavro_ven.embalagem e ON e.id_embalagem = p.id_embalagem
     WHERE p.sequencial_produto = p_sequencial_produto::bigint
$$;
