import { useEffect, useId, useState } from "react";

import { commands } from "../../api/client";
import type { OrderState } from "../../api/types";
import { useAsyncAction } from "../../state/asyncAction";
import { uiPrefs, useUiPrefs, type UiPrefs } from "../../shop/uiPrefs";
import { staleHoursFromInput, stateChoices } from "./rules";

interface Props {
  onMessage: (text: string) => void;
}

interface StateSelectProps {
  label: string;
  automatic: string;
  states: OrderState[];
  value: number | null;
  onChange: (value: number | null) => void;
}

function StateSelect({ label, automatic, states, value, onChange }: StateSelectProps) {
  // A stored state the shop no longer lists (or whose list failed) stays chosen and visible.
  const missing = value !== null && !states.some((state) => state.id === value);
  return (
    <label className="field">
      <span className="field-label">{label}</span>
      <select
        value={value === null ? "" : String(value)}
        onChange={(event) => onChange(event.target.value === "" ? null : Number(event.target.value))}
      >
        <option value="">{automatic}</option>
        {missing && <option value={String(value)}>#{value}</option>}
        {states.map((state) => (
          <option key={state.id} value={String(state.id)}>
            {state.name}
          </option>
        ))}
      </select>
    </label>
  );
}

/** The open shop's page preferences, edited as a copy and saved as one document. */
export function PrefsSection({ onMessage }: Props) {
  const stored = useUiPrefs();
  const [draft, setDraft] = useState<UiPrefs | null>(null);
  // The hours as typed, read when the field is left or the copy saved.
  const [hoursText, setHoursText] = useState<string | null>(null);
  const [states, setStates] = useState<OrderState[]>([]);
  const hoursId = useId();
  const prefs = draft ?? stored;

  useEffect(() => {
    let live = true;
    // Without the shop's states, both lists keep their automatic entry only.
    commands.ordersList().then(
      (list) => live && setStates(list.states),
      () => live && setStates([]),
    );
    return () => {
      live = false;
    };
  }, []);

  const edit = (change: Partial<UiPrefs>) => setDraft({ ...prefs, ...change });
  const save = useAsyncAction(async () => {
    const next: UiPrefs = { ...prefs, staleHours: staleHoursFromInput(hoursText ?? String(prefs.staleHours)) };
    await uiPrefs.save(next);
    setDraft(null);
    setHoursText(null);
    onMessage("Préférences enregistrées pour cette boutique.");
  });
  const choices = stateChoices(states);

  return (
    <section className="card" data-testid="settings-prefs">
      <div className="card-head">Préférences de cette boutique</div>
      <div className="field">
        <label className="field-label" htmlFor={hoursId}>
          Seuil de fraîcheur
        </label>
        <div className="check-line">
          <input
            id={hoursId}
            className="small"
            type="number"
            min={1}
            max={72}
            value={hoursText ?? String(prefs.staleHours)}
            onChange={(event) => setHoursText(event.target.value)}
            onBlur={() => hoursText !== null && setHoursText(String(staleHoursFromInput(hoursText)))}
          />
          <span> heures avant que le bandeau « Données du… » passe à l'orange</span>
        </div>
      </div>
      <StateSelect
        label="Statut à préparer (picking)"
        automatic="Automatique (premier statut payé non expédié)"
        states={choices.prepare}
        value={prefs.prepareStateId}
        onChange={(prepareStateId) => edit({ prepareStateId })}
      />
      <StateSelect
        label="Statut après expédition"
        automatic="Automatique (premier statut « expédié »)"
        states={choices.shipped}
        value={prefs.shippedStateId}
        onChange={(shippedStateId) => edit({ shippedStateId })}
      />
      {save.error && (
        <div className="alert err" role="alert">
          {save.error}
        </div>
      )}
      <div className="settings-actions">
        <button type="button" className="btn pri" disabled={save.running} onClick={() => void save.run()}>
          Enregistrer
        </button>
      </div>
      <div className="note">
        Utilisés par le picking (démarrage, « Marquer expédiée »), le statut en masse et les suivis collés.
      </div>
    </section>
  );
}
