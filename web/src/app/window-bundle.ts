export type WindowBundle = "spotlight" | "main";

/** The command-palette window is opened with the query key "spotlight", whatever its value. */
export function windowBundle(search: string): WindowBundle {
  return new URLSearchParams(search).has("spotlight") ? "spotlight" : "main";
}
