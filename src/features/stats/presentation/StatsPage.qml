import TarvoApp

// The statistics screen of "/stats".
ScreenPlaceholder {
    title: "Statistics"
}
