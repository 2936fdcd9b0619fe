// What a file is by its name: how the preview shows it and its MIME type (its editor language
// is code/file-language's).
export type PreviewKind = "text" | "markdown" | "image" | "pdf" | "video" | "audio" | "unsupported";

/** Files above this many bytes are not loaded for a preview. */
export const PREVIEW_LIMIT = 10 * 1024 * 1024;

const KINDS: [PreviewKind, string[]][] = [
  ["markdown", ["md", "mdx", "markdown"]],
  [
    "text",
    ("txt json yaml yml toml xml env conf cfg ini log sh bash zsh fish py js ts jsx tsx go rs java c cpp h hpp cs rb php " +
      "css scss less html htm sql dockerfile makefile cmake gradle properties gitignore editorconfig prettierrc eslintrc " +
      "babelrc csv tsv graphql proto lua r swift kt scala pl pm ex exs erl hs ml clj vim nginx tf hcl").split(" "),
  ],
  ["image", ["png", "jpg", "jpeg", "gif", "svg", "webp", "bmp", "ico"]],
  ["pdf", ["pdf"]],
  // Tested before audio: ogg is shown as video.
  ["video", ["mp4", "webm", "ogg"]],
  ["audio", ["mp3", "wav", "flac", "aac", "m4a", "wma"]],
];
const KIND_BY_EXTENSION = new Map<string, PreviewKind>();
for (const [kind, extensions] of KINDS) for (const e of extensions) if (!KIND_BY_EXTENSION.has(e)) KIND_BY_EXTENSION.set(e, kind);

/** The extension in lower case, or null for a name without one (no dot, or ending in one). */
function extensionOf(name: string): string | null {
  const dot = name.lastIndexOf(".");
  if (dot < 0 || dot === name.length - 1) return null;
  return name.slice(dot + 1).toLowerCase();
}

export function previewKind(name: string): PreviewKind {
  const lower = name.toLowerCase();
  if (lower === "dockerfile" || lower === "makefile" || lower.startsWith(".env")) return "text";
  const ext = extensionOf(name);
  if (ext === null) return "text";
  return KIND_BY_EXTENSION.get(ext) ?? "unsupported";
}

const MIME: Record<string, string> = {
  png: "image/png", jpg: "image/jpeg", jpeg: "image/jpeg", gif: "image/gif", webp: "image/webp", bmp: "image/bmp",
  ico: "image/x-icon", svg: "image/svg+xml", mp4: "video/mp4", webm: "video/webm", ogg: "video/ogg", mp3: "audio/mpeg",
  wav: "audio/wav", flac: "audio/flac", aac: "audio/aac", m4a: "audio/mp4", wma: "audio/x-ms-wma",
};

export function mimeType(name: string): string {
  return MIME[extensionOf(name) ?? ""] ?? "application/octet-stream";
}

/** Text of a file's bytes: UTF-8 with replacement characters, a leading byte-order mark dropped. */
export function decodeText(bytes: Uint8Array): string {
  return new TextDecoder("utf-8", { fatal: false, ignoreBOM: false }).decode(bytes);
}
