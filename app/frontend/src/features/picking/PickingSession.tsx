import { useCallback, useEffect, useMemo, useRef, useState } from "react";

import { commands } from "../../api/client";
import { thumbnailUrl } from "../../api/thumbnails";
import { formatCustomerShortName } from "../../format";
import { useAsyncAction } from "../../state/asyncAction";
import { applyFailure, shippedState } from "../orders/rules";
import type { Session } from "./PickingScreen";
import {
  LOCKS_TEXT,
  PICKING_TITLE,
  isPacked,
  linesByOrder,
  nextOrder,
  orderStatus,
  packedCount,
  pickLines,
  scanPack,
  scanPick,
  articleKey,
  type Feedback,
  type Packed,
} from "./rules";
import { playFeedback } from "./sound";

const REFRESH_AFTER_MS = 60_000;
const REFRESH_EVERY_MS = 300_000;
const REFOCUS_MS = 150;

interface Props {
  session: Session;
  profileId: string;
  shippedStateId: number | null;
  onExit: () => void;
}

export function PickingSession({ session, profileId, shippedStateId, onExit }: Props) {
  const ids = useMemo(() => session.orders.map((order) => order.id), [session.orders]);
  const grouped = useMemo(() => linesByOrder(session.lines), [session.lines]);
  const [lines, setLines] = useState(() => pickLines(session.lines));
  const [packed, setPacked] = useState<Packed>({});
  const [current, setCurrent] = useState(ids[0]);
  const [shipped, setShipped] = useState<Set<number>>(new Set());
  const [tracking, setTracking] = useState<Record<number, string>>({});
  const [feedback, setFeedback] = useState<Feedback | null>(null);
  const [sound, setSound] = useState(true);
  const [code, setCode] = useState("");
  const lastRefresh = useRef(Date.now());
  const scanField = useRef<HTMLInputElement>(null);

  const total = lines.reduce((sum, line) => sum + line.qty, 0);
  const picked = lines.reduce((sum, line) => sum + line.picked, 0);
  const control = lines.every((line) => line.picked >= line.qty);
  const order = session.orders.find((entry) => entry.id === current)!;
  const orderLines = grouped.get(current) ?? [];
  const station = session.list.station;

  const refreshLocks = useCallback(() => {
    lastRefresh.current = Date.now();
    const open = ids.filter((id) => !shipped.has(id));
    commands.ordersLock(open, "refresh").catch(() => {});
  }, [ids, shipped]);

  useEffect(() => {
    const timer = setInterval(refreshLocks, REFRESH_EVERY_MS);
    return () => clearInterval(timer);
  }, [refreshLocks]);

  useEffect(() => scanField.current?.focus(), []);

  function tell(result: Feedback) {
    setFeedback(result);
    if (sound) playFeedback(result.ok);
  }

  function submit() {
    const text = code.trim();
    setCode("");
    if (text === "") return;
    if (Date.now() - lastRefresh.current >= REFRESH_AFTER_MS) refreshLocks();
    if (!control) {
      const result = scanPick(lines, text);
      setLines(result.lines);
      tell(result.feedback);
    } else {
      const result = scanPack(packed, order, orderLines, text);
      setPacked(result.packed);
      tell(result.feedback);
    }
  }

  const ship = useAsyncAction(async () => {
    const target = shippedState(session.list.states, shippedStateId);
    if (!target) throw new Error("aucun statut « expédié » dans la boutique");
    const number = (tracking[current] ?? "").trim();
    const preview =
      number !== ""
        ? await commands.ordersTrackingPreview(`${current}\t${number}`, target.id, true, true)
        : await commands.ordersStatePreview([current], target.id, true, false);
    const failure = applyFailure(await commands.bulkApply(preview.planId), "commande non modifiée");
    if (failure !== null) throw new Error(failure);
    const next = new Set(shipped).add(current);
    setShipped(next);
    setCurrent(nextOrder(ids, current, next));
  });
  const pdf = useAsyncAction(async () => {
    await commands.ordersPdf([current], "delivery", "open");
    await commands.ordersPdf([current], "invoice", "open");
  });

  function quit() {
    commands.ordersLock(ids, "release").catch(() => {});
    onExit();
  }

  const currentPacked = isPacked(orderLines, packed[current]);
  const firstOpen = lines.findIndex((line) => line.picked < line.qty);
  const orderTotal = orderLines.reduce((sum, line) => sum + line.quantity, 0);

  return (
    <div className="pick-session">
      <div className="pick-head">
        <button type="button" className="btn sm" onClick={quit}>
          ← Quitter
        </button>
        <div className="grow">
          <div className="h1">{PICKING_TITLE(ids.length, total)}</div>
          <div className="muted">{LOCKS_TEXT(ids.length, station)}</div>
        </div>
        <div className="pick-progress">
          <div className="bar" role="progressbar" aria-valuenow={picked} aria-valuemax={total}>
            <div style={{ width: `${(100 * picked) / Math.max(1, total)}%` }} />
          </div>
          <span data-testid="pick-count">
            {picked} / {total}
          </span>
        </div>
        <button type="button" className="btn sm" onClick={() => setSound(!sound)}>
          {sound ? "Son activé" : "Son coupé"}
        </button>
      </div>
      <label className="field pick-scan">
        <span className="field-label">{control ? `Contrôle du colis ${order.reference}` : "Scanner un article"}</span>
        <input
          ref={scanField}
          placeholder="EAN13 ou référence…"
          value={code}
          onChange={(event) => setCode(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") submit();
          }}
          onBlur={() => setTimeout(() => scanField.current?.focus(), REFOCUS_MS)}
        />
      </label>
      {feedback && (
        <div className={feedback.ok ? "alert ok" : "alert err"} data-testid="pick-feedback">
          <b>{feedback.title}</b> {feedback.detail}
        </div>
      )}
      <div className="pick-cols">
        <div className="pick-list">
          <div className="pick-bar">
            <span className="lbl grow">
              Liste consolidée <span className="muted">· triée par emplacement</span>
            </span>
            <span className="badge b-ok">{lines.filter((line) => line.picked >= line.qty).length} lignes prises</span>
            <span className="badge b-mute">{lines.filter((line) => line.picked < line.qty).length} restantes</span>
          </div>
          <table className="t" data-testid="pick-lines">
            <tbody>
              {lines.map((line, index) => {
                const done = line.picked >= line.qty;
                return (
                  <tr key={line.key} className={done ? "off" : index === firstOpen ? "sel" : undefined}>
                    <td className="mono">{line.location === "" ? "—" : line.location}</td>
                    <td>
                      {line.imageId > 0 && <img className="thumb" alt="" src={thumbnailUrl(profileId, line.imageId)} />}
                    </td>
                    <td>
                      <div>{line.name}</div>
                      <div className="muted small mono">
                        {line.reference} · {line.ean13 === "" ? "sans EAN" : line.ean13}
                      </div>
                    </td>
                    <td className="muted">{line.orders} cmd</td>
                    <td className="num">
                      <b>
                        {line.picked} / {line.qty}
                      </b>
                    </td>
                    <td>
                      <button
                        type="button"
                        className="btn sm"
                        title="Compter à la main (sans scan)"
                        aria-label={`Prendre ${line.name}`}
                        disabled={done}
                        onClick={() =>
                          setLines(
                            lines.map((old) => (old.key === line.key ? { ...old, picked: old.picked + 1 } : old)),
                          )
                        }
                      >
                        +1
                      </button>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
        <div className="pick-control" data-testid="pick-control">
          <div className="lbl">Contrôle au colisage</div>
          <div className="muted small">
            {control ? "Scannez chaque article dans son colis" : "Disponible quand tous les articles sont pris"}
          </div>
          <div>
            <b className="mono">{order.reference}</b> {formatCustomerShortName(order.firstname, order.lastname)}{" "}
            <span>
              {packedCount(orderLines, packed[current])} / {orderTotal}
            </span>
          </div>
          {orderLines.map((line) => {
            const count = packed[current]?.[articleKey(line)] ?? 0;
            return (
              <div key={articleKey(line)} className="card-row">
                <span className={count >= line.quantity ? "badge b-ok" : "badge b-mute"}>
                  {count >= line.quantity ? "✓" : "…"} {Math.min(count, line.quantity)}/{line.quantity}
                </span>
                <span>{line.name}</span>
              </div>
            );
          })}
          <label className="field">
            <span className="field-label">N° de suivi</span>
            <input
              value={tracking[current] ?? ""}
              onChange={(event) => setTracking({ ...tracking, [current]: event.target.value })}
            />
          </label>
          {(ship.error ?? pdf.error) && (
            <div className="alert err" role="alert">
              {ship.error ?? pdf.error}
            </div>
          )}
          <div className="card-row">
            <button type="button" className="btn sm" disabled={pdf.running} onClick={() => void pdf.run()}>
              BL + facture
            </button>
            <button
              type="button"
              className="btn pri sm"
              disabled={!currentPacked || shipped.has(current) || ship.running}
              onClick={() => void ship.run()}
            >
              {ship.running ? "Envoi…" : shipped.has(current) ? "Expédiée" : "Marquer expédiée"}
            </button>
          </div>
          <div className="pick-orders">
            {session.orders.map((entry) => (
              <button
                key={entry.id}
                type="button"
                className={entry.id === current ? "btn sm on" : "btn sm"}
                onClick={() => setCurrent(entry.id)}
              >
                <span className="mono">{entry.reference}</span>{" "}
                {formatCustomerShortName(entry.firstname, entry.lastname)}{" "}
                <span className="badge b-mute">
                  {orderStatus({
                    shipped: shipped.has(entry.id),
                    packed: isPacked(grouped.get(entry.id) ?? [], packed[entry.id]),
                    current: entry.id === current,
                    control,
                  })}
                </span>
              </button>
            ))}
          </div>
        </div>
      </div>
    </div>
  );
}
