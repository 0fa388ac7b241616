import type { ReactNode } from "react";

import { KINDS, type ProfileForm } from "./profileForm";

interface Props {
  form: ProfileForm;
  onChange: (edit: Partial<ProfileForm>) => void;
  protectionOpen: boolean;
  onProtectionToggle: (open: boolean) => void;
  /** The stored profile has a password for its HTTP user in the keychain. */
  storedHttpUser: boolean;
}

function Field({ label, hint, children }: { label: string; hint?: string; children: ReactNode }) {
  return (
    <label className="field">
      <span className="field-label">{label}</span>
      {children}
      {hint && <span className="hint">{hint}</span>}
    </label>
  );
}

export function ProfileFormFields({ form, onChange, protectionOpen, onProtectionToggle, storedHttpUser }: Props) {
  const webservice = form.kind === "webservice";
  const existing = form.id !== null;
  const userBlank = form.httpUser.trim() === "";
  return (
    <>
      <div className="kinds" role="radiogroup" aria-label="Type de connexion" style={{ margin: "16px 0" }}>
        {KINDS.map(({ kind, title, subtitle }) => (
          <button
            key={kind}
            type="button"
            role="radio"
            aria-checked={form.kind === kind}
            className={`kind${form.kind === kind ? " on" : ""}`}
            onClick={() => onChange({ kind })}
          >
            <b>{title}</b>
            <div className="small muted">{subtitle}</div>
          </button>
        ))}
      </div>
      <div className="form-grid">
        <Field
          label="URL de la boutique"
          hint={
            webservice
              ? "HTTPS recommandé : la clé circule dans chaque requête."
              : "HTTPS obligatoire (exigé par l'Admin API)."
          }
        >
          <input value={form.url} onChange={(event) => onChange({ url: event.target.value })} spellCheck={false} />
        </Field>
        {!webservice && (
          <Field label="Client ID (OAuth2)">
            <input
              value={form.clientId}
              placeholder="tavo-poste-1"
              onChange={(event) => onChange({ clientId: event.target.value })}
              spellCheck={false}
            />
          </Field>
        )}
        <Field
          label={webservice ? "Clé Webservice" : "Client secret (OAuth2)"}
          hint={existing ? "Laisser vide pour garder celui du trousseau." : undefined}
        >
          <input
            type="password"
            value={form.secret}
            placeholder={
              existing ? "•••••••• enregistré" : webservice ? "Collez la clé (32 caractères)" : "Collez le secret"
            }
            autoComplete="off"
            onChange={(event) => onChange({ secret: event.target.value })}
          />
        </Field>
        <Field label="Nom du profil">
          <input
            value={form.name}
            placeholder="Boutique FR"
            onChange={(event) => onChange({ name: event.target.value })}
          />
        </Field>
        <Field label="Nom de ce poste" hint="Affiché dans le journal et sur les verrous de picking.">
          <input
            value={form.station}
            placeholder="ex. Poste 1 (atelier)"
            onChange={(event) => onChange({ station: event.target.value })}
          />
        </Field>
      </div>
      <label className="check" style={{ marginTop: 14 }}>
        <input
          type="checkbox"
          checked={form.devInsecureTls}
          onChange={(event) => onChange({ devInsecureTls: event.target.checked })}
        />
        Boutique de développement : accepter un certificat auto-signé
      </label>
      <details
        open={protectionOpen}
        onToggle={(event) => onProtectionToggle((event.target as HTMLDetailsElement).open)}
        style={{ marginTop: 14 }}
      >
        <summary>Site protégé par mot de passe (boutique de dev)</summary>
        <div className="form-grid" style={{ marginTop: 10 }}>
          <Field label="Protection du site (utilisateur)">
            <input
              value={form.httpUser}
              autoComplete="off"
              onChange={(event) => onChange({ httpUser: event.target.value })}
            />
          </Field>
          <Field label="Protection du site (mot de passe)">
            <input
              type="password"
              value={form.httpPassword}
              autoComplete="off"
              disabled={userBlank}
              placeholder={existing && storedHttpUser ? "•••••••• enregistré" : "Facultatif"}
              onChange={(event) => onChange({ httpPassword: event.target.value })}
            />
          </Field>
        </div>
        <p className="hint">
          Site de dev protégé par mot de passe (Basic Auth) : utilisé pour les images, gardé dans le trousseau.
        </p>
      </details>
      {/* Enter in a field submits the form, which runs the test. */}
      <button type="submit" hidden />
    </>
  );
}
