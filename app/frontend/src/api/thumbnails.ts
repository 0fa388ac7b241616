// Address of a product image served by the window's "tavo-thumb" scheme.
// Windows web views reach custom schemes through a host under http instead.
export function thumbnailUrl(
  profileId: string,
  imageId: number,
  userAgent: string = globalThis.navigator?.userAgent ?? "",
): string {
  const path = `/${encodeURIComponent(profileId)}/${Math.trunc(imageId)}`;
  return userAgent.includes("Windows") ? `http://tavo-thumb.localhost${path}` : `tavo-thumb://localhost${path}`;
}
