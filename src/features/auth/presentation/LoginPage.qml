import TarvoApp

// The sign-in and sign-up screen of "/login".
ScreenPlaceholder {
    title: "Sign in"
}
