// Keeps the support library non-empty before any fixture exists.
namespace tarnwell_test_support {}
