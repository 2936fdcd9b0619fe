// The Docker Hub browser's search, open repository and their pages; kept until the
// application closes, never written to disk.
import type { HubImageDetail, HubSearchResponse, HubTagsResponse } from "../../commands/hub";
import type { Slice } from "./types";

export interface HubSelectedImage {
  namespace: string;
  name: string;
}

export interface HubSlice {
  hubQuery: string;
  hubSearchQuery: string;
  hubSearchPage: number;
  hubSearchResponse: HubSearchResponse | null;
  hubSelectedImage: HubSelectedImage | null;
  hubDetailImageKey: string | null;
  hubDetail: HubImageDetail | null;
  hubTagsImageKey: string | null;
  hubTagsPage: number;
  hubTagsResponse: HubTagsResponse | null;
  hubDetailTab: "overview" | "tags";
  setHubQuery(query: string): void;
  setHubSearchQuery(query: string): void;
  setHubSearchPage(page: number): void;
  setHubSearchResponse(response: HubSearchResponse | null): void;
  setHubSelectedImage(image: HubSelectedImage | null): void;
  setHubDetailTab(tab: "overview" | "tags"): void;
  setHubDetail(key: string, detail: HubImageDetail): void;
  setHubTags(key: string, page: number, response: HubTagsResponse): void;
}

export const createHubSlice: Slice<HubSlice> = (set) => ({
  hubQuery: "",
  hubSearchQuery: "",
  hubSearchPage: 1,
  hubSearchResponse: null,
  hubSelectedImage: null,
  hubDetailImageKey: null,
  hubDetail: null,
  hubTagsImageKey: null,
  hubTagsPage: 1,
  hubTagsResponse: null,
  hubDetailTab: "overview",
  setHubQuery: (hubQuery) => set({ hubQuery }),
  setHubSearchQuery: (hubSearchQuery) => set({ hubSearchQuery }),
  setHubSearchPage: (hubSearchPage) => set({ hubSearchPage }),
  setHubSearchResponse: (hubSearchResponse) => set({ hubSearchResponse }),
  setHubSelectedImage: (hubSelectedImage) => set({ hubSelectedImage }),
  setHubDetailTab: (hubDetailTab) => set({ hubDetailTab }),
  setHubDetail: (hubDetailImageKey, hubDetail) => set({ hubDetailImageKey, hubDetail }),
  setHubTags: (hubTagsImageKey, hubTagsPage, hubTagsResponse) => set({ hubTagsImageKey, hubTagsPage, hubTagsResponse }),
});
