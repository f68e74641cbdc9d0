-- tavro_pcp.pkg_pallet: pallets follow their boxes. Every routine locks the pallet
-- first and the box second, so that two workstations never put one box on two
-- pallets, never lose a box and never leave a wrong count or weight.
-- A routine that refuses what the operator asked (the situation changed since the
-- window checked it) raises its operator text with SQLSTATE 'TV001'; a pallet that is
-- already full refuses a box with 'TV002', so that the window closes it instead.

-- Boxes that count on a pallet: not shipped, not cancelled.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_pallet__quantidade_caixas(p_id_pallet numeric) RETURNS integer
LANGUAGE sql STABLE AS $$
    SELECT count(*)::integer FROM tavro_pcp.lote_entrada
     WHERE id_pallet = p_id_pallet::bigint AND expedido = 0 AND coalesce(cancelado, 0) = 0
$$;

-- Routines take numbers as numeric (the module passes floating-point values); keys are
-- compared as bigint so that the indexes serve.

-- Recomputes weight and situation of a locked pallet from its boxes.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_pallet__atualiza_situacao(p_id_pallet numeric) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    v_pallet tavro_pcp.pallet%ROWTYPE;
    v_qtde   integer;
    v_peso   numeric;
    v_minimo integer;
BEGIN
    SELECT * INTO v_pallet FROM tavro_pcp.pallet WHERE id_pallet = p_id_pallet::bigint;
    SELECT count(*), coalesce(sum(peso), 0) INTO v_qtde, v_peso FROM tavro_pcp.lote_entrada
     WHERE id_pallet = p_id_pallet::bigint AND expedido = 0 AND coalesce(cancelado, 0) = 0;
    IF v_pallet.id_item_tabela_pcp IS NOT NULL THEN
        -- A station's pallet holds what its order item says, and the station concludes
        -- it (with its label): its situation is not the product's count to decide.
        UPDATE tavro_pcp.pallet SET peso = v_peso WHERE id_pallet = p_id_pallet::bigint;
        RETURN;
    END IF;
    SELECT nullif(p.quantidade_caixa_pallet, 0) INTO v_minimo FROM tavro_ven.produto p
     WHERE p.sequencial_produto = v_pallet.sequencial_produto;
    v_minimo := coalesce(v_minimo, nullif(v_pallet.quantidade_minima, 0));
    UPDATE tavro_pcp.pallet
       SET peso = v_peso,
           situacao = CASE WHEN situacao = 'E' THEN 'E'
                           WHEN v_minimo IS NOT NULL AND v_qtde >= v_minimo THEN 'C'
                           ELSE 'I' END
     WHERE id_pallet = p_id_pallet::bigint;
END $$;

-- Locks the pallet and returns it; raises when it does not exist.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_pallet__bloqueia_pallet(p_id_pallet numeric) RETURNS tavro_pcp.pallet
LANGUAGE plpgsql AS $$
DECLARE
    v_pallet tavro_pcp.pallet%ROWTYPE;
BEGIN
    SELECT * INTO v_pallet FROM tavro_pcp.pallet WHERE id_pallet = p_id_pallet::bigint FOR UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Pallet % não encontrado!', p_id_pallet;
    END IF;
    RETURN v_pallet;
END $$;

-- A pallet locked after its order item, when it is a station's pallet (the order in which
-- the station's routines lock them: item, then pallet).
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_pallet__bloqueia_pallet_apos_item(p_id_pallet numeric) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM 1 FROM tavro_pcp.item_tabela_pcp i
      JOIN tavro_pcp.pallet p ON p.id_item_tabela_pcp = i.id_item_tabela_pcp
     WHERE p.id_pallet = p_id_pallet::bigint FOR UPDATE OF i;
    PERFORM tavro_pcp.pkg_pallet__bloqueia_pallet(p_id_pallet);
END $$;

-- Locks the pallets given (those that exist) in id order: a routine that changes two
-- pallets locks them here first, so that two stations working the same two pallets in
-- opposite directions wait for each other instead of deadlocking.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_pallet__bloqueia_pallets(p_id_pallet numeric, p_id_outro numeric)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
    PERFORM 1 FROM tavro_pcp.pallet WHERE id_pallet IN (p_id_pallet::bigint, p_id_outro::bigint)
      ORDER BY id_pallet FOR UPDATE;
END $$;

CREATE OR REPLACE FUNCTION tavro_pcp.pkg_pallet__adiciona_caixa_pallet(
    p_id_pallet numeric, p_id_camara numeric, p_id_lote_entrada numeric) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    v_pallet tavro_pcp.pallet%ROWTYPE;
    v_caixa  tavro_pcp.lote_entrada%ROWTYPE;
    v_minimo integer;
    v_capacidade numeric;
BEGIN
    v_pallet := tavro_pcp.pkg_pallet__bloqueia_pallet(p_id_pallet);
    IF v_pallet.situacao = 'E' THEN
        RAISE EXCEPTION 'Pallet % encerrado!', p_id_pallet USING ERRCODE = 'TV001';
    END IF;
    -- The count under the pallet's lock: a pallet that another station filled meanwhile
    -- takes no further box. A weighing station's pallet holds what its order item says
    -- (boxes, or kilograms), as the station fills it.
    IF v_pallet.id_item_tabela_pcp IS NOT NULL THEN
        SELECT nullif(i.quantidade_produzida_pallet, 0) INTO v_capacidade FROM tavro_pcp.item_tabela_pcp i
         WHERE i.id_item_tabela_pcp = v_pallet.id_item_tabela_pcp;
    END IF;
    IF v_capacidade IS NOT NULL THEN
        IF coalesce(tavro_pcp.pkg_pallet__produzido_estacao(p_id_pallet), 0) >= v_capacidade THEN
            RAISE EXCEPTION 'Pallet % já está completo!', p_id_pallet USING ERRCODE = 'TV002';
        END IF;
    ELSE
        SELECT nullif(p.quantidade_caixa_pallet, 0) INTO v_minimo FROM tavro_ven.produto p
         WHERE p.sequencial_produto = v_pallet.sequencial_produto;
        v_minimo := coalesce(v_minimo, nullif(v_pallet.quantidade_minima, 0));
        IF v_minimo IS NOT NULL AND tavro_pcp.pkg_pallet__quantidade_caixas(p_id_pallet) >= v_minimo THEN
            RAISE EXCEPTION 'Pallet % já está completo!', p_id_pallet USING ERRCODE = 'TV002';
        END IF;
    END IF;
    SELECT * INTO v_caixa FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = p_id_lote_entrada::bigint FOR UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Caixa % não encontrada!', p_id_lote_entrada USING ERRCODE = 'TV001';
    END IF;
    IF v_caixa.id_pallet IS NOT NULL THEN
        RAISE EXCEPTION 'Esta Etiqueta já pertence ao Pallet %!', v_caixa.id_pallet USING ERRCODE = 'TV001';
    END IF;
    IF v_caixa.expedido = 1 THEN
        RAISE EXCEPTION 'Esta etiqueta está expedida no sistema !' USING ERRCODE = 'TV001';
    END IF;
    IF coalesce(v_caixa.cancelado, 0) = 1 THEN
        RAISE EXCEPTION 'Esta etiqueta está cancelada no sistema !' USING ERRCODE = 'TV001';
    END IF;
    UPDATE tavro_pcp.lote_entrada SET id_pallet = p_id_pallet WHERE id_lote_entrada = p_id_lote_entrada::bigint;
    IF p_id_camara IS NOT NULL AND v_pallet.id_camara IS NULL THEN
        UPDATE tavro_pcp.pallet SET id_camara = p_id_camara WHERE id_pallet = p_id_pallet::bigint;
    END IF;
    PERFORM tavro_pcp.pkg_pallet__atualiza_situacao(p_id_pallet);
END $$;

-- Puts a box on a pallet, creating the pallet when it does not exist.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_pallet__montar_pallet(
    p_id_lote_entrada numeric, p_id_pallet numeric, p_sequencial_produto numeric,
    p_codigo_cliente numeric, p_id_camara numeric) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO tavro_pcp.pallet (id_pallet, tipo, situacao, origem, sequencial_produto, codigo_cliente, id_camara,
                                  usuario_abertura)
    VALUES (p_id_pallet, CASE WHEN coalesce(p_sequencial_produto, 0) = 0 THEN 'M' ELSE 'N' END, 'I', 'E',
            nullif(p_sequencial_produto, 0), nullif(p_codigo_cliente, 0), p_id_camara, session_user)
    ON CONFLICT (id_pallet) DO NOTHING;
    PERFORM tavro_pcp.pkg_pallet__adiciona_caixa_pallet(p_id_pallet, p_id_camara, p_id_lote_entrada);
END $$;

CREATE OR REPLACE FUNCTION tavro_pcp.pkg_pallet__fechar_pallet(p_id_pallet numeric) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM tavro_pcp.pkg_pallet__bloqueia_pallet(p_id_pallet);
    UPDATE tavro_pcp.pallet SET situacao = 'E', data_encerramento = coalesce(data_encerramento, localtimestamp(0))
     WHERE id_pallet = p_id_pallet::bigint;
END $$;

-- tavro_pcp.pkg_parametro_balanca_item.setar_porta_serial_balanca
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_parametro_balanca_item__setar_porta_serial_balanca(
    p_id_parametro_balanca_item numeric, p_porta text) RETURNS void
LANGUAGE sql AS $$
    UPDATE tavro_pcp.parametro_balanca_item SET porta = p_porta
     WHERE id_parametro_balanca_item = p_id_parametro_balanca_item::integer
$$;

-- Takes one box off its pallet; the pallet's weight and situation follow. The pallet is
-- locked before the box, in the order the other pallet routines use. With p_id_pallet
-- (the pallet the operator confirmed), a box that is no longer on that pallet is refused.
DROP FUNCTION IF EXISTS tavro_pcp.pkg_pallet__retira_caixa_pallet(numeric, numeric);
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_pallet__retira_caixa_pallet(p_id_lote_entrada numeric, p_id_camara numeric,
                                                                     p_id_pallet numeric DEFAULT NULL)
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
    v_pallet bigint;
    v_atual  bigint;
BEGIN
    IF p_id_pallet IS NOT NULL THEN
        v_pallet := p_id_pallet::bigint;
    ELSE
        SELECT id_pallet INTO v_pallet FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = p_id_lote_entrada::bigint;
        IF NOT FOUND THEN
            RAISE EXCEPTION 'Caixa % não encontrada!', p_id_lote_entrada USING ERRCODE = 'TV001';
        END IF;
        IF v_pallet IS NULL THEN
            RAISE EXCEPTION 'Esta caixa não pertence a nenhum pallet !' USING ERRCODE = 'TV001';
        END IF;
    END IF;
    PERFORM tavro_pcp.pkg_pallet__bloqueia_pallet(v_pallet);
    SELECT id_pallet INTO v_atual FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = p_id_lote_entrada::bigint FOR UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Caixa % não encontrada!', p_id_lote_entrada USING ERRCODE = 'TV001';
    END IF;
    IF v_atual IS DISTINCT FROM v_pallet THEN
        IF p_id_pallet IS NOT NULL THEN
            RAISE EXCEPTION 'A caixa não está mais no Pallet %: foi movida por outra estação. Leia a etiqueta novamente.', v_pallet
                USING ERRCODE = 'TV001';
        END IF;
        RAISE EXCEPTION 'A caixa foi movida para outro pallet por outra estação. Leia a etiqueta novamente.' USING ERRCODE = 'TV001';
    END IF;
    UPDATE tavro_pcp.lote_entrada SET id_pallet = NULL WHERE id_lote_entrada = p_id_lote_entrada::bigint;
    PERFORM tavro_pcp.pkg_pallet__atualiza_situacao(v_pallet);
END $$;

-- Takes a whole pallet apart: every box leaves it, the pallet is closed empty, and
-- (p_mantem_endereco = 0) its storage address is released.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_pallet__desmontar_pallet(p_id_pallet numeric, p_mantem_endereco numeric)
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
    v_pallet tavro_pcp.pallet%ROWTYPE;
BEGIN
    v_pallet := tavro_pcp.pkg_pallet__bloqueia_pallet(p_id_pallet);
    IF coalesce(p_mantem_endereco, 0) = 0 AND v_pallet.id_endereco_almoxarifado IS NOT NULL THEN
        -- The address stays occupied while other pallets still stand there (a collective
        -- or free address).
        PERFORM 1 FROM tavro_mat.endereco_almoxarifado
          WHERE id_endereco_almoxarifado = v_pallet.id_endereco_almoxarifado FOR UPDATE;
        UPDATE tavro_pcp.pallet SET id_endereco_almoxarifado = NULL WHERE id_pallet = v_pallet.id_pallet;
        UPDATE tavro_mat.endereco_almoxarifado SET alocado = 0
         WHERE id_endereco_almoxarifado = v_pallet.id_endereco_almoxarifado
           AND NOT EXISTS (SELECT 1 FROM tavro_pcp.pallet WHERE id_endereco_almoxarifado = v_pallet.id_endereco_almoxarifado);
    END IF;
    PERFORM 1 FROM tavro_pcp.lote_entrada WHERE id_pallet = v_pallet.id_pallet FOR UPDATE;
    UPDATE tavro_pcp.lote_entrada SET id_pallet = NULL WHERE id_pallet = v_pallet.id_pallet;
    UPDATE tavro_pcp.pallet
       SET peso = 0, situacao = 'E', data_encerramento = coalesce(data_encerramento, localtimestamp(0))
     WHERE id_pallet = v_pallet.id_pallet;
END $$;

-- Puts a pallet at a storage address. The pallet is locked first and then the address
-- rows (the new one and the one the pallet leaves, in id order), as the other pallet
-- routines do; what the window checked is checked again under the locks: the pallet not
-- closed, the address not blocked, of the chamber given, with room, for the pallet's
-- destination market. Two stations filling the last position of an address are served one
-- after the other, and the second one is refused.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_pallet__alocar_pallet(p_id_pallet numeric, p_id_endereco_almoxarifado numeric,
                                                               p_id_camara numeric) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    v_endereco tavro_mat.endereco_almoxarifado%ROWTYPE;
    v_pallet   tavro_pcp.pallet%ROWTYPE;
    v_outros   integer;
    v_motivo   text;
BEGIN
    v_pallet := tavro_pcp.pkg_pallet__bloqueia_pallet(p_id_pallet);
    PERFORM 1 FROM tavro_mat.endereco_almoxarifado
      WHERE id_endereco_almoxarifado IN (p_id_endereco_almoxarifado::bigint, v_pallet.id_endereco_almoxarifado)
      ORDER BY id_endereco_almoxarifado FOR UPDATE;
    SELECT * INTO v_endereco FROM tavro_mat.endereco_almoxarifado
     WHERE id_endereco_almoxarifado = p_id_endereco_almoxarifado::bigint;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Endereço % não encontrado!', p_id_endereco_almoxarifado USING ERRCODE = 'TV001';
    END IF;
    IF v_pallet.situacao = 'E' THEN
        RAISE EXCEPTION 'Operação não permitida! O Pallet "%" está "ENCERRADO" !', v_pallet.id_pallet USING ERRCODE = 'TV001';
    END IF;
    IF v_endereco.situacao = 'B' THEN
        SELECT m.descricao INTO v_motivo
          FROM tavro_mat.historico_bloqueio_endereco h
          LEFT JOIN tavro_mat.motivo_bloqueio_endereco m ON m.id_motivo_bloqueio_endereco = h.id_motivo_bloqueio_endereco
         WHERE h.id_endereco_almoxarifado = v_endereco.id_endereco_almoxarifado AND h.tipo = 'B'
         ORDER BY h.data DESC, h.id_historico_bloqueio_endereco DESC LIMIT 1;
        RAISE EXCEPTION 'Endereço não pode ser utilizado porque ele está bloqueado pelo Motivo: "%" !', coalesce(v_motivo, '')
            USING ERRCODE = 'TV001';
    END IF;
    IF p_id_camara IS NOT NULL AND v_endereco.id_camara IS DISTINCT FROM p_id_camara::integer THEN
        RAISE EXCEPTION 'O Endereço % não pertence à Câmara informada!', coalesce(v_endereco.busca::text, v_endereco.id_endereco_almoxarifado::text)
            USING ERRCODE = 'TV001';
    END IF;
    IF v_endereco.id_destino_abate IS NOT NULL AND coalesce(v_pallet.id_destino_abate, 0) <> 0
       AND v_pallet.id_destino_abate <> v_endereco.id_destino_abate THEN
        RAISE EXCEPTION 'Mercado de Destino do Pallet: % difere do Mercado de Destino do Endereço.', v_pallet.id_pallet
            USING ERRCODE = 'TV001';
    END IF;
    SELECT count(*) INTO v_outros FROM tavro_pcp.pallet
     WHERE id_endereco_almoxarifado = v_endereco.id_endereco_almoxarifado AND id_pallet <> v_pallet.id_pallet;
    IF v_endereco.tipo_endereco = 'U' AND v_outros > 0 THEN
        RAISE EXCEPTION 'Endereço Almoxarifado é do tipo Único e já existe um pallet endereçado.' USING ERRCODE = 'TV001';
    ELSIF v_endereco.tipo_endereco = 'C' AND v_outros >= coalesce(v_endereco.numero_posicoes, 0) THEN
        RAISE EXCEPTION 'Endereço Almoxarifado é do tipo Coletivo com Capacidade para % Pallets e já existe(m) % Pallets endereçados.',
            coalesce(v_endereco.numero_posicoes, 0), v_outros USING ERRCODE = 'TV001';
    ELSIF v_endereco.tipo_endereco NOT IN ('U', 'L', 'C') THEN
        RAISE EXCEPTION 'Endereço Almoxarifado de tipo % não aceita pallets.', v_endereco.tipo_endereco USING ERRCODE = 'TV001';
    END IF;
    IF v_pallet.id_endereco_almoxarifado IS NOT NULL AND v_pallet.id_endereco_almoxarifado <> v_endereco.id_endereco_almoxarifado THEN
        PERFORM tavro_pcp.pkg_pallet__desalocar_pallet(p_id_pallet);
    END IF;
    UPDATE tavro_pcp.pallet SET id_endereco_almoxarifado = v_endereco.id_endereco_almoxarifado,
                                id_camara = coalesce(p_id_camara::integer, v_endereco.id_camara, id_camara)
     WHERE id_pallet = v_pallet.id_pallet;
    UPDATE tavro_mat.endereco_almoxarifado SET alocado = 1 WHERE id_endereco_almoxarifado = v_endereco.id_endereco_almoxarifado;
END $$;

-- Takes a pallet off its address; an address left without pallets is free again.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_pallet__desalocar_pallet(p_id_pallet numeric) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    v_pallet tavro_pcp.pallet%ROWTYPE;
BEGIN
    v_pallet := tavro_pcp.pkg_pallet__bloqueia_pallet(p_id_pallet);
    IF v_pallet.id_endereco_almoxarifado IS NULL THEN
        RETURN;
    END IF;
    PERFORM 1 FROM tavro_mat.endereco_almoxarifado WHERE id_endereco_almoxarifado = v_pallet.id_endereco_almoxarifado FOR UPDATE;
    UPDATE tavro_pcp.pallet SET id_endereco_almoxarifado = NULL WHERE id_pallet = v_pallet.id_pallet;
    UPDATE tavro_mat.endereco_almoxarifado SET alocado = 0
     WHERE id_endereco_almoxarifado = v_pallet.id_endereco_almoxarifado
       AND NOT EXISTS (SELECT 1 FROM tavro_pcp.pallet WHERE id_endereco_almoxarifado = v_pallet.id_endereco_almoxarifado);
END $$;
