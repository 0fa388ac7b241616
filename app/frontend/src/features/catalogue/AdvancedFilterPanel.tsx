// The advanced filter panel, shared by the catalogue and the customers screen.

import { DateField } from "../../ui/DateField";
import {
  CATALOGUE_FIELDS,
  isBareOperator,
  newCondition,
  operatorsFor,
  type AdvancedFilter,
  type ChoiceValue,
  type FilterCondition,
  type FilterField,
} from "./filter";
import type { CategoryOption } from "./query";

export const DEFAULT_FILTER_NOTE =
  "S'ajoute à la recherche, au filtre Actifs et à la catégorie ; enregistré avec la vue.";

export interface AdvancedFilterPanelProps {
  filter: AdvancedFilter;
  onChange: (filter: AdvancedFilter) => void;
  onClose: () => void;
  /** The fields offered; the catalogue's by default. */
  fields?: readonly FilterField[];
  /** Categories of "cat" fields, indented as in the category filter. */
  categories?: readonly CategoryOption[];
  /** Values of "choice" fields, by field. */
  choices?: Readonly<Record<string, readonly ChoiceValue[]>>;
  note?: string;
}

export function AdvancedFilterPanel({
  filter,
  onChange,
  onClose,
  fields = CATALOGUE_FIELDS,
  categories = [],
  choices = {},
  note = DEFAULT_FILTER_NOTE,
}: AdvancedFilterPanelProps) {
  const { conditions, any } = filter;
  const fieldOf = (name: string) => fields.find((f) => f.field === name) ?? fields[0];

  function replace(index: number, condition: FilterCondition) {
    onChange({ ...filter, conditions: conditions.map((c, i) => (i === index ? condition : c)) });
  }

  function valueInput(condition: FilterCondition, index: number) {
    if (isBareOperator(condition.op)) return null;
    const field = fieldOf(condition.field);
    const set = (value: string) => replace(index, { ...condition, value });
    if (field.kind === "bool") {
      return (
        <select className="input-sm" aria-label="Valeur" value={condition.value} onChange={(e) => set(e.target.value)}>
          <option value="true">Oui</option>
          <option value="false">Non</option>
        </select>
      );
    }
    if (field.kind === "choice" || field.kind === "cat") {
      const options =
        field.kind === "cat"
          ? categories.map((c) => ({ value: String(c.id), label: c.label }))
          : (choices[field.field] ?? []);
      return (
        <select className="input-sm" aria-label="Valeur" value={condition.value} onChange={(e) => set(e.target.value)}>
          <option value="">Choisir…</option>
          {options.map((o) => (
            <option key={o.value} value={o.value}>
              {o.label}
            </option>
          ))}
        </select>
      );
    }
    if (field.kind === "date" && condition.op !== "lastDays") {
      return <DateField className="input-sm" aria-label="Valeur" value={condition.value} onChange={set} />;
    }
    const decimal = field.kind === "num" || condition.op === "lastDays";
    return (
      <input
        className="input-sm"
        aria-label="Valeur"
        type="text"
        inputMode={decimal ? "decimal" : undefined}
        placeholder={field.kind === "num" ? "0,00" : condition.op === "lastDays" ? "7" : "Valeur"}
        value={condition.value}
        onChange={(e) => set(e.target.value)}
      />
    );
  }

  return (
    <section className="adv" role="region" aria-label="Filtre avancé">
      <div className="adv-head">
        <span className="h2">Filtre avancé</span>
        {conditions.length > 1 && (
          <div className="seg-mini" role="group" aria-label="Combinaison des conditions">
            <button
              type="button"
              className={any ? "" : "on"}
              aria-pressed={!any}
              onClick={() => onChange({ ...filter, any: false })}
            >
              Toutes (ET)
            </button>
            <button
              type="button"
              className={any ? "on" : ""}
              aria-pressed={any}
              onClick={() => onChange({ ...filter, any: true })}
            >
              Au moins une (OU)
            </button>
          </div>
        )}
        <span className="grow" />
        {conditions.length > 0 && (
          <button type="button" className="btn sm ghost" onClick={() => onChange({ conditions: [], any: false })}>
            Tout effacer
          </button>
        )}
        <button type="button" className="btn sm ghost" aria-label="Fermer le filtre avancé" onClick={onClose}>
          ✕
        </button>
      </div>
      {conditions.map((condition, index) => {
        const field = fieldOf(condition.field);
        return (
          <div className="adv-row" key={index}>
            <span className="adv-join">{index === 0 ? "Où" : any ? "ou" : "et"}</span>
            <select
              className="input-sm"
              aria-label="Champ"
              value={field.field}
              onChange={(e) => replace(index, newCondition(fieldOf(e.target.value)))}
            >
              {fields.map((f) => (
                <option key={f.field} value={f.field}>
                  {f.label}
                </option>
              ))}
            </select>
            <select
              className="input-sm"
              aria-label="Opérateur"
              value={condition.op}
              onChange={(e) => replace(index, { ...condition, op: e.target.value })}
            >
              {operatorsFor(field).map((o) => (
                <option key={o.op} value={o.op}>
                  {o.label}
                </option>
              ))}
            </select>
            <span className="adv-val">{valueInput(condition, index)}</span>
            <button
              type="button"
              className="btn sm ghost"
              aria-label="Retirer la condition"
              onClick={() => onChange({ ...filter, conditions: conditions.filter((_, i) => i !== index) })}
            >
              ✕
            </button>
          </div>
        );
      })}
      <div className="adv-foot">
        <button
          type="button"
          className="btn sm"
          onClick={() => onChange({ ...filter, conditions: [...conditions, newCondition(fields[0])] })}
        >
          + Ajouter une condition
        </button>
        <span className="muted small">{note}</span>
      </div>
    </section>
  );
}
