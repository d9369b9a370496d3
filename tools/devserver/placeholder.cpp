// Keeps the server library non-empty.
namespace devserver {}
