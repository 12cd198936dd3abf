import TarvoApp

// The strategy-week review of "/review-week".
ScreenPlaceholder {
    title: "Strategy week review"
}
