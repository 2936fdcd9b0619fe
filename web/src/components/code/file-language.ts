// The editor language of a file, by its name.
const BY_EXTENSION: Record<string, string> = {
  js: "javascript", jsx: "javascript", ts: "typescript", tsx: "typescript", py: "python", rb: "ruby", rs: "rust", go: "go",
  java: "java", c: "c", h: "c", cpp: "cpp", hpp: "cpp", cs: "csharp", php: "php", swift: "swift", kt: "kotlin", scala: "scala",
  r: "r", lua: "lua", pl: "perl", pm: "perl", sh: "shell", bash: "shell", zsh: "shell", fish: "shell", html: "html", htm: "html",
  css: "css", scss: "scss", less: "less", json: "json", yaml: "yaml", yml: "yaml", xml: "xml", sql: "sql", graphql: "graphql",
  dockerfile: "dockerfile", toml: "ini", ini: "ini", cfg: "ini", conf: "ini", properties: "ini", md: "markdown", mdx: "markdown",
  markdown: "markdown", makefile: "makefile",
};

export function fileEditorLanguage(fileName: string): string {
  const lower = fileName.toLowerCase();
  if (lower === "dockerfile" || lower === "makefile") return lower;
  if (lower.startsWith(".env")) return "env";
  const dot = lower.lastIndexOf(".");
  return dot >= 0 ? (BY_EXTENSION[lower.slice(dot + 1)] ?? "plaintext") : "plaintext";
}
