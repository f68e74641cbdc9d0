-- The destination of a transfer: an active chamber and, when given, an address of that
-- chamber that is not blocked (read under a share lock, so it cannot be blocked meanwhile).
-- Refusals carry SQLSTATE 'TV001'.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_enderecamento_caixa__confere_destino(p_camara integer, p_endereco bigint)
RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    v_ender tavro_mat.endereco_almoxarifado%ROWTYPE;
BEGIN
    IF NOT EXISTS (SELECT 1 FROM tavro_mat.camara WHERE id_camara = p_camara AND ativo = 1) THEN
        RAISE EXCEPTION 'Câmara de destino % inexistente ou inativa!', p_camara USING ERRCODE = 'TV001';
    END IF;
    IF p_endereco IS NOT NULL THEN
        SELECT * INTO v_ender FROM tavro_mat.endereco_almoxarifado
         WHERE id_endereco_almoxarifado = p_endereco FOR SHARE;
        IF NOT FOUND OR v_ender.id_camara IS DISTINCT FROM p_camara THEN
            RAISE EXCEPTION 'O Endereço informado não pertence à Câmara de Destino!' USING ERRCODE = 'TV001';
        END IF;
        IF v_ender.situacao = 'B' THEN
            RAISE EXCEPTION 'Endereço não pode ser utilizado porque ele está bloqueado pelo Motivo: "%" !',
                coalesce((SELECT m.descricao
                            FROM tavro_mat.historico_bloqueio_endereco h
                            LEFT JOIN tavro_mat.motivo_bloqueio_endereco m
                                   ON m.id_motivo_bloqueio_endereco = h.id_motivo_bloqueio_endereco
                           WHERE h.id_endereco_almoxarifado = v_ender.id_endereco_almoxarifado AND h.tipo = 'B'
                           ORDER BY h.data DESC, h.id_historico_bloqueio_endereco DESC LIMIT 1), '')
                USING ERRCODE = 'TV001';
        END IF;
    END IF;
END $$;

-- Moves one loose box to another chamber (and address): the box row changes and its
-- addressing history gets a new open entry, the previous one closed. Under the box's lock
-- the box must still be in stock (not shipped, not cancelled) and, with p_id_camara_origem,
-- still in the origin chamber; the address must belong to the destination chamber and not
-- be blocked. Refusals carry SQLSTATE 'TV001'.
DROP FUNCTION IF EXISTS tavro_pcp.pkg_enderecamento_caixa__transferir_caixa_camara_end(numeric, numeric, numeric);
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_enderecamento_caixa__transferir_caixa_camara_end(
    p_id_camara_destino numeric, p_id_lote_entrada numeric, p_id_endereco numeric, p_id_camara_origem numeric DEFAULT NULL)
RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    v_caixa    tavro_pcp.lote_entrada%ROWTYPE;
    v_camara   integer;
BEGIN
    SELECT * INTO v_caixa FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = p_id_lote_entrada::bigint FOR UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Caixa % não encontrada!', p_id_lote_entrada USING ERRCODE = 'TV001';
    END IF;
    IF v_caixa.expedido = 1 THEN
        RAISE EXCEPTION 'A caixa % foi expedida e não pode ser transferida.', v_caixa.numero_caixa USING ERRCODE = 'TV001';
    END IF;
    IF coalesce(v_caixa.cancelado, 0) = 1 THEN
        RAISE EXCEPTION 'A caixa % foi cancelada e não pode ser transferida.', v_caixa.numero_caixa USING ERRCODE = 'TV001';
    END IF;
    IF p_id_camara_origem IS NOT NULL THEN
        v_camara := coalesce(v_caixa.id_camara, (SELECT e.id_camara FROM tavro_mat.endereco_almoxarifado e
                                                  WHERE e.id_endereco_almoxarifado = v_caixa.id_endereco_almoxarifado));
        IF v_camara IS DISTINCT FROM p_id_camara_origem::integer THEN
            RAISE EXCEPTION 'A caixa % não está mais na Câmara de Origem: foi movida por outra estação.', v_caixa.numero_caixa
                USING ERRCODE = 'TV001';
        END IF;
    END IF;
    PERFORM tavro_pcp.pkg_enderecamento_caixa__confere_destino(p_id_camara_destino::integer, p_id_endereco::bigint);
    UPDATE tavro_pcp.enderecamento_caixa SET data_saida = localtimestamp(0)
     WHERE id_lote_entrada = p_id_lote_entrada::bigint AND data_saida IS NULL;
    UPDATE tavro_pcp.lote_entrada SET id_camara = p_id_camara_destino::integer, id_endereco_almoxarifado = p_id_endereco::bigint
     WHERE id_lote_entrada = p_id_lote_entrada::bigint;
    INSERT INTO tavro_pcp.enderecamento_caixa (id_lote_entrada, id_camara, id_endereco_almoxarifado)
    VALUES (p_id_lote_entrada::bigint, p_id_camara_destino::integer, p_id_endereco::bigint);
END $$;

-- Moves the boxes `p_caixas` (in the order of the transfer list) to another chamber (and
-- address) in one call, with the checks and effects of transferir_caixa_camara_end for each
-- box: the boxes are locked in id order, then the list is worked in runs of boxes of one
-- product. Before the first box of each product the mixing rule of the destination is
-- checked against what stands there now (boxes moved earlier in the run included): when it
-- refuses, the boxes before stay moved and the row returned names the product already
-- there (mistura_*); nothing after is moved. A box refused (not found, shipped, cancelled,
-- no longer in the origin chamber) or a destination refused raises its message with
-- SQLSTATE 'TV001', and the caller's transaction then keeps nothing of the run.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_enderecamento_caixa__transferir_caixas_camara_end(
    p_id_camara_destino numeric, p_caixas bigint[], p_id_endereco numeric, p_id_camara_origem numeric DEFAULT NULL)
RETURNS TABLE (caixas_transferidas integer, mistura_codigo_produto text, mistura_descricao text,
               mistura_caixas_enderecadas bigint)
LANGUAGE plpgsql AS $$
DECLARE
    v_destino  integer := p_id_camara_destino::integer;
    v_origem   integer := p_id_camara_origem::integer;
    v_endereco bigint := p_id_endereco::bigint;
    v_caixas   bigint[];
    v_trecho   record;
    v_recusa   integer;
    v_texto    text;
    v_mistura  record;
    v_aceitos  bigint[] := '{}';
    v_movidas  integer := 0;
BEGIN
    -- A box listed twice is moved once, at its first place.
    v_caixas := ARRAY(SELECT u.id FROM unnest(p_caixas) WITH ORDINALITY u(id, ord)
                       GROUP BY u.id ORDER BY min(u.ord));
    caixas_transferidas := 0;
    IF cardinality(v_caixas) = 0 THEN
        RETURN NEXT;
        RETURN;
    END IF;
    PERFORM 1 FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = ANY (v_caixas)
     ORDER BY id_lote_entrada FOR UPDATE;
    FOR v_trecho IN
        WITH l AS (SELECT u.ord, le.sequencial_produto AS produto
                     FROM unnest(v_caixas) WITH ORDINALITY u(id, ord)
                     LEFT JOIN tavro_pcp.lote_entrada le ON le.id_lote_entrada = u.id),
             m AS (SELECT l.*, CASE WHEN l.produto IS NOT DISTINCT FROM lag(l.produto) OVER (ORDER BY l.ord)
                                    AND l.ord > 1 THEN 0 ELSE 1 END AS novo FROM l),
             g AS (SELECT m.*, sum(m.novo) OVER (ORDER BY m.ord) AS trecho FROM m)
        SELECT min(g.ord)::integer AS de, max(g.ord)::integer AS ate, min(g.produto) AS produto
          FROM g GROUP BY g.trecho ORDER BY g.trecho
    LOOP
        IF v_trecho.produto IS NOT NULL AND NOT v_trecho.produto = ANY (v_aceitos) THEN
            SELECT p.codigo_produto::text AS codigo, p.descricao::text AS descricao, x.caixas INTO v_mistura
              FROM tavro_mat.endereco_almoxarifado e
             CROSS JOIN LATERAL (
                   SELECT l.sequencial_produto, count(*) AS caixas
                     FROM tavro_pcp.enderecamento_caixa ec
                     JOIN tavro_pcp.lote_entrada l ON l.id_lote_entrada = ec.id_lote_entrada
                    WHERE ec.id_endereco_almoxarifado = e.id_endereco_almoxarifado AND ec.data_saida IS NULL
                      AND ec.id_camara = v_destino
                      AND coalesce(l.cancelado, 0) = 0 AND l.id_requisicao_produto_item IS NULL
                      AND l.sequencial_produto <> v_trecho.produto
                    GROUP BY l.sequencial_produto) x
              JOIN tavro_ven.produto p ON p.sequencial_produto = x.sequencial_produto
             WHERE coalesce(e.permite_misturar_produtos, 1) = 0
               AND (coalesce(v_endereco, 0) = 0 OR e.id_endereco_almoxarifado = v_endereco)
             LIMIT 1;
            IF FOUND THEN
                caixas_transferidas := v_movidas;
                mistura_codigo_produto := v_mistura.codigo;
                mistura_descricao := v_mistura.descricao;
                mistura_caixas_enderecadas := v_mistura.caixas;
                RETURN NEXT;
                RETURN;
            END IF;
            v_aceitos := v_aceitos || v_trecho.produto;
        END IF;
        -- The first box of the run refused, as the box routine checks it, in list order.
        SELECT u.ord, CASE
                 WHEN le.id_lote_entrada IS NULL THEN format('Caixa %s não encontrada!', u.id)
                 WHEN le.expedido = 1 THEN format('A caixa %s foi expedida e não pode ser transferida.', le.numero_caixa)
                 WHEN coalesce(le.cancelado, 0) = 1 THEN
                     format('A caixa %s foi cancelada e não pode ser transferida.', le.numero_caixa)
                 WHEN v_origem IS NOT NULL AND coalesce(le.id_camara, e.id_camara) IS DISTINCT FROM v_origem THEN
                     format('A caixa %s não está mais na Câmara de Origem: foi movida por outra estação.',
                            le.numero_caixa)
               END AS texto
          INTO v_recusa, v_texto
          FROM unnest(v_caixas[v_trecho.de:v_trecho.ate]) WITH ORDINALITY u(id, ord)
          LEFT JOIN tavro_pcp.lote_entrada le ON le.id_lote_entrada = u.id
          LEFT JOIN tavro_mat.endereco_almoxarifado e ON e.id_endereco_almoxarifado = le.id_endereco_almoxarifado
         WHERE le.id_lote_entrada IS NULL OR le.expedido = 1 OR coalesce(le.cancelado, 0) = 1
            OR (v_origem IS NOT NULL AND coalesce(le.id_camara, e.id_camara) IS DISTINCT FROM v_origem)
         ORDER BY u.ord LIMIT 1;
        IF v_trecho.de = 1 AND v_recusa = 1 THEN
            RAISE EXCEPTION '%', v_texto USING ERRCODE = 'TV001';
        END IF;
        IF v_trecho.de = 1 THEN
            -- The destination, checked at the first box as the box routine does.
            PERFORM tavro_pcp.pkg_enderecamento_caixa__confere_destino(v_destino, v_endereco);
        END IF;
        IF v_texto IS NOT NULL THEN
            RAISE EXCEPTION '%', v_texto USING ERRCODE = 'TV001';
        END IF;
        UPDATE tavro_pcp.enderecamento_caixa SET data_saida = localtimestamp(0)
         WHERE id_lote_entrada = ANY (v_caixas[v_trecho.de:v_trecho.ate]) AND data_saida IS NULL;
        UPDATE tavro_pcp.lote_entrada SET id_camara = v_destino, id_endereco_almoxarifado = v_endereco
         WHERE id_lote_entrada = ANY (v_caixas[v_trecho.de:v_trecho.ate]);
        INSERT INTO tavro_pcp.enderecamento_caixa (id_lote_entrada, id_camara, id_endereco_almoxarifado)
        SELECT u.id, v_destino, v_endereco FROM unnest(v_caixas[v_trecho.de:v_trecho.ate]) WITH ORDINALITY u(id, ord)
         ORDER BY u.ord;
        v_movidas := v_movidas + (v_trecho.ate - v_trecho.de + 1);
    END LOOP;
    caixas_transferidas := v_movidas;
    RETURN NEXT;
END $$;

-- The origin text of a slaughter lot: farm, lot and town as far as they are known.
CREATE OR REPLACE FUNCTION tavro_pec.pkg_lote_abate__propriedade_rural_lote_cidade(p_id_lote_abate numeric) RETURNS text
LANGUAGE sql STABLE AS $$
    SELECT coalesce((SELECT concat_ws(' - ', la.propriedade_rural, 'Lote ' || la.id_lote_abate, la.cidade)
                       FROM tavro_pec.lote_abate la WHERE la.id_lote_abate = p_id_lote_abate::bigint),
                    'Lote de abate ' || p_id_lote_abate::bigint)
$$;
