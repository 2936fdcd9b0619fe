// The Docker Hub search: a search box (Enter searches), the result table with a pull
// control per repository, and paging with the total count.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { ChevronLeft, ChevronRight, LoaderCircle, Search, Star } from "lucide-react";
import { getErrorMessage } from "../../../commands/errors";
import { hubCommands } from "../../../commands/hub";
import { Badge } from "../../../components/ui/badge";
import { Button } from "../../../components/ui/button";
import { Input, Skeleton } from "../../../components/ui/inputs";
import { useAppStore } from "../../../stores/app";
import { groupedNumber, pullReference, searchRowImage, shortCount } from "./hub-rules";
import { PullButton } from "./pull-button";
import { useRowPulls } from "./use-row-pulls";

export const HUB_PAGE_SIZE = 25;
const GRID = "grid grid-cols-[200px_minmax(0,1fr)_90px_100px_64px] items-center gap-3 px-3";

/** A failure's text, with the translated notice for rate limiting. */
export function hubErrorText(error: unknown, rateLimited: string): string {
  const text = getErrorMessage(error);
  return text.includes("Rate limited") ? rateLimited : text;
}

export function HubSearchView({ hidden }: { hidden: boolean }) {
  const { t, i18n } = useTranslation();
  const query = useAppStore.use.hubQuery();
  const searchQuery = useAppStore.use.hubSearchQuery();
  const page = useAppStore.use.hubSearchPage();
  const response = useAppStore.use.hubSearchResponse();
  const images = useAppStore.use.images();
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const { pulls, start, cancel } = useRowPulls();

  const search = async (text: string, at: number) => {
    const store = useAppStore.getState();
    if (!text.trim()) {
      store.setHubSearchResponse(null);
      setError(null);
      return;
    }
    setLoading(true);
    setError(null);
    try {
      store.setHubSearchResponse(await hubCommands.searchHubImages(text, at, HUB_PAGE_SIZE));
    } catch (e) {
      setError(hubErrorText(e, t("hub.rateLimited")));
    } finally {
      setLoading(false);
    }
  };
  const goTo = (at: number) => {
    useAppStore.getState().setHubSearchPage(at);
    void search(searchQuery, at);
  };
  const local = new Set(images.flatMap((i) => i.RepoTags ?? []));
  const results = response?.results ?? [];
  const noWord = t("hub.noResults").includes("No");

  return (
    <div className={`${hidden ? "hidden" : "flex"} min-h-0 flex-1 flex-col gap-2`}>
      <div className="relative max-w-xl">
        {loading ? (
          <LoaderCircle className="pointer-events-none absolute left-2.5 top-1/2 size-4 -translate-y-1/2 animate-spin text-muted-foreground" />
        ) : (
          <Search className="pointer-events-none absolute left-2.5 top-1/2 size-4 -translate-y-1/2 text-muted-foreground" />
        )}
        <Input
          value={query}
          className="h-8 pl-8"
          placeholder={t("hub.searchPlaceholder")}
          aria-label={t("hub.searchPlaceholder")}
          onChange={(e) => useAppStore.getState().setHubQuery(e.target.value)}
          onKeyDown={(e) => {
            if (e.key !== "Enter" || e.nativeEvent.isComposing) return;
            const store = useAppStore.getState();
            store.setHubSearchPage(1);
            store.setHubSearchQuery(store.hubQuery);
            void search(store.hubQuery, 1);
          }}
        />
      </div>
      {error && <div className="rounded-md border border-destructive/50 bg-destructive/10 px-3 py-2 text-sm text-destructive" role="alert">{error}</div>}
      {loading && !response ? (
        <div aria-busy="true">
          {Array.from({ length: 6 }, (_, i) => (
            <div key={i} className={`${GRID} h-11`}>
              <Skeleton className="h-4" />
              <Skeleton className="h-4" />
              <Skeleton className="h-4" />
              <Skeleton className="h-4" />
              <Skeleton className="size-8 rounded-full" />
            </div>
          ))}
          <Skeleton className="mt-2 h-8 w-48" />
        </div>
      ) : results.length > 0 ? (
        <div className="min-h-0 flex-1 overflow-auto rounded-md border">
          <div className={`${GRID} sticky top-0 h-9 border-b bg-background text-xs font-medium text-muted-foreground`}>
            <span>{t("hub.columns.name")}</span>
            <span>{t("hub.columns.description")}</span>
            <span className="text-right">{t("hub.columns.stars")}</span>
            <span className="text-right">{t("hub.columns.pulls")}</span>
            <span />
          </div>
          {results.map((result, index) => {
            const key = searchRowImage(result.repo_name);
            const reference = pullReference(key);
            const row = result.repo_name ?? `#${index}`;
            return (
              <div
                key={row}
                role="row"
                data-repo={result.repo_name ?? ""}
                className={`${GRID} h-11 cursor-pointer border-b text-sm last:border-0 hover:bg-muted/50`}
                onClick={() => {
                  const store = useAppStore.getState();
                  store.setHubSelectedImage(key);
                  store.setHubDetailTab("overview");
                }}
              >
                <span className="flex min-w-0 items-center gap-1.5">
                  <span className="truncate font-medium">{result.repo_name}</span>
                  {result.is_official && <Badge variant="secondary">{t("hub.official")}</Badge>}
                </span>
                <span className="truncate text-muted-foreground">{result.short_description || "-"}</span>
                <span className="flex items-center justify-end gap-1 tabular-nums">
                  <Star className="size-3.5" />
                  {groupedNumber(result.star_count, i18n.language)}
                </span>
                <span className="text-right tabular-nums">{shortCount(result.pull_count)}</span>
                <PullButton
                  reference={reference}
                  pull={pulls[row]}
                  downloaded={local.has(reference)}
                  onPull={() => void start(row, reference)}
                  onCancel={() => void cancel(row, reference)}
                />
              </div>
            );
          })}
        </div>
      ) : searchQuery.trim() && !loading ? (
        <p className="py-10 text-center text-sm text-muted-foreground">{t("hub.noResults")}</p>
      ) : (
        <div className="py-10 text-center">
          <h3 className="font-medium">{t("hub.introTitle")}</h3>
          <p className="mt-1 text-sm text-muted-foreground">{t("hub.introText")}</p>
          <p className="mt-1 text-xs text-muted-foreground">{t("hub.introExamples")}</p>
        </div>
      )}
      {response && (response.previous || response.next) && (
        <div className="flex items-center justify-between text-sm">
          <span className="text-muted-foreground" data-testid="hub-count">
            {response.count !== null ? `${groupedNumber(response.count, i18n.language)}${noWord ? " results" : " "}` : ""}
          </span>
          <div className="flex gap-1">
            <Button variant="outline" size="icon" className="size-8" aria-label="previous page" disabled={!response.previous || loading} onClick={() => goTo(page - 1)}>
              <ChevronLeft />
            </Button>
            <Button variant="outline" size="icon" className="size-8" aria-label="next page" disabled={!response.next || loading} onClick={() => goTo(page + 1)}>
              <ChevronRight />
            </Button>
          </div>
        </div>
      )}
    </div>
  );
}
