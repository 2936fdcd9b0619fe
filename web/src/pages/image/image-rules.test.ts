import { describe, expect, it } from "vitest";
import type { ImageSummary } from "../../commands/image";
import { exportFileName, itemLabel, labelTexts, matchesSearch, parseTagInput, pruneFigures, registryPageUrl } from "./image-rules";

const image = (RepoTags: string[], extra: Partial<ImageSummary> = {}): ImageSummary => ({
  Id: "sha256:0123456789abcdef0123",
  RepoTags,
  ...extra,
});

describe("image rules", () => {
  it.each([
    ["MyApp:Dev", "myapp", "Dev"],
    ["myapp", "myapp", "latest"],
    ["myapp:", "myapp", "latest"],
    ["  app:1  ", "app", "1"],
    ["localhost:5000/app:1", "localhost:5000/app", "1"],
    ["localhost:5000/app", "localhost:5000/app", "latest"],
    ["127.0.0.1:5999/team/app:1", "127.0.0.1:5999/team/app", "1"],
  ])("splits the tag input %j into repo and tag", (text, repo, tag) => {
    expect(parseTagInput(text)).toEqual({ repo, tag });
  });

  it.each([
    [["nginx:latest"], "https://hub.docker.com/_/nginx"],
    [["user/name:1"], "https://hub.docker.com/r/user/name"],
    [["docker.io/library/nginx:1"], "https://hub.docker.com/r/library/nginx"],
    [["ghcr.io/org/app:1"], "https://ghcr.io/org/app"],
    [[], undefined],
  ])("opens the registry page of %j", (tags, url) => {
    expect(registryPageUrl(image(tags))).toBe(url);
  });

  it("labels, searches and names exports as the page shows them", () => {
    expect(itemLabel(image(["<none>:<none>"]))).toBe("0123456789ab");
    expect(itemLabel(image([]))).toBe("0123456789ab");
    expect(itemLabel(image(["app:1", "app:2"]))).toBe("app:1");
    expect(matchesSearch(image(["Web/App:1"]), "APP")).toBe(true);
    expect(matchesSearch(image([]), "sha256")).toBe(true);
    expect(matchesSearch(image(["app:1"]), " app")).toBe(false);
    expect(exportFileName(image(["library/nginx:latest"]))).toBe("library-nginx-latest.tar.gz");
    expect(exportFileName(image([]))).toBe("0123456789ab.tar.gz");
    expect(labelTexts(image([], { Labels: { maintainer: "someone", a: "b" } }))).toEqual(["a=b", "maintainer=someone"]);
    expect(pruneFigures({ images_deleted: [], space_reclaimed: 0 })).toEqual({ count: 0, space: "0.00" });
    expect(pruneFigures({ images_deleted: ["a", ""], space_reclaimed: 3 * 1024 * 1024 })).toEqual({ count: 2, space: "3.00" });
  });
});
