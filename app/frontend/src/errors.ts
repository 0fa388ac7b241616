// The French text of a failed command, as every screen shows it.

const LABELS: Record<string, string> = {
  Network: "Boutique injoignable",
  Auth: "Accès refusé",
  Conflict: "Lignes modifiées entre-temps",
  Validation: "Données invalides",
  ModuleOutdated: "Module à mettre à jour",
  Server: "Erreur de la boutique",
};

export function errorText(failure: unknown): string {
  if (failure !== null && typeof failure === "object" && "kind" in failure) {
    const { kind, detail } = failure as { kind: unknown; detail: unknown };
    const text =
      detail !== null && typeof detail === "object"
        ? `${String((detail as { required?: unknown }).required)} requis`
        : String(detail);
    return `${LABELS[String(kind)] ?? String(kind)} : ${text}`;
  }
  if (failure instanceof Error) return failure.message;
  return String(failure);
}
